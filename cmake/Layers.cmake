# The layer order, lowest first: a folder may include the folders named after it (and itself).
# Folders of one level do not include each other. Checked on every build by CheckLayers.cmake.
set(LUMIRA_LAYERS
 "shared: "
 "platform: shared"
 "common: shared platform"
 "hub: shared platform common"
 "terminals: shared platform common hub"
 "exchange: shared platform common hub"
 "printing: shared platform common hub"
 "Utils: shared platform common hub"
 "displays: shared platform common hub terminals exchange printing Utils"
 "qrui: shared platform common hub terminals exchange printing Utils displays"
 "settings: shared platform common hub terminals exchange printing Utils displays"
 "shell: shared platform common hub terminals exchange printing Utils displays qrui settings"
 # The UI: the Qt forms of the platform services, then each subsystem's windows over its logic.
 "platform/qt: shared platform"
 "qrui/windows: shared platform common hub terminals exchange printing Utils displays qrui platform/qt"
 "settings/windows: shared platform common hub terminals exchange printing Utils displays settings platform/qt"
 "shell/windows: shared platform common hub terminals exchange printing Utils displays qrui settings shell qrui/windows settings/windows platform/qt"
 "app: shared platform common hub terminals exchange printing Utils displays qrui settings shell platform/qt qrui/windows settings/windows shell/windows")
