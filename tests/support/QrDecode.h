#pragma once
// Reads QR codes in a picture file with zbarimg, as a phone would read the customer display.
#include <filesystem>
#include <string>

// The bytes of the codes that zbarimg finds in the picture (empty when it finds none).
std::string decodeQrPicture(const std::filesystem::path& picture);
