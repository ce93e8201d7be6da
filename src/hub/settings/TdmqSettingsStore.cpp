/*
 * Forwards settings requests to the module held by reference, which does the work and must outlive
 * this object.
 */
#include "hub/settings/TdmqSettingsStore.h"

#include "Utils/dmMiravo.h"

bool TdmqSettingsStore::reloadConfiguration() {
    return module_.reloadConfiguration();
}

bool TdmqSettingsStore::saveConfiguration() {
    return module_.saveConfiguration();
}

QStringList TdmqSettingsStore::listComPorts() const {
    QStringList ports;
    module_.listComPorts(&ports);
    return ports;
}
