#!/usr/bin/env bash
# Creates installation.ini in the given folder (the program's folder) when it is missing, with
# fresh random values for the secrets that the program must not carry as literals: the default
# settings password (seven lower-case letters), the default password of the client-certificate
# file (17 decimal digits) and the key of the scrambler for stored secrets (16 hex digits).
# An existing file is never changed. Prints where the file is.
#
# Usage: scripts/make-installation-ini.sh <folder>
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 <folder>" >&2
    exit 2
fi
folder=$1
file="$folder/installation.ini"

# `count` characters of the class `set`, drawn from openssl's random bytes without bias (bytes
# outside the class are dropped, not folded into it).
random_chars() {
    local set=$1 count=$2 out=""
    while [ "${#out}" -lt "$count" ]; do
        out+=$(openssl rand 256 | LC_ALL=C tr -dc "$set" || true)
    done
    printf '%s' "${out:0:$count}"
}

if [ ! -e "$file" ]; then
    mkdir -p "$folder"
    settings_password=$(random_chars 'a-z' 7)
    cert_password=$(random_chars '0-9' 17)
    scramble_key=$(openssl rand -hex 8)
    # Owner-only from the first byte: the file holds secrets.
    (
        umask 077
        tmp=$(mktemp "$folder/.installation.ini.XXXXXX")
        printf '[security]\r\nsettings_password=%s\r\ncert_password=%s\r\nscramble_key=%s\r\n' \
            "$settings_password" "$cert_password" "$scramble_key" >"$tmp"
        mv "$tmp" "$file"
    )
    echo "Created $(cd "$folder" && pwd)/installation.ini (new random settings password, certificate password and scramble key)."
else
    echo "Installation settings: $(cd "$folder" && pwd)/installation.ini"
fi
