/*
 * Builds, but does not show, the operator's warning: a caption, a body that sets the record's path
 * and the failure reason between fixed Slovak sentences, and the box flags.
 */
#include "exchange/UnprotectedRunWarning.h"

#include "platform/MessageBox.h"
#include "shared/CodePage.h"

OperatorBox unprotectedRunBox(const std::filesystem::path& recordPath, const std::string& reason) {
    // The literals are UTF-8 while the box takes Windows-1250 text, so each of them passes through
    // here.
    const auto ansi = [](const char* utf8) {
        return codepage::utf8To1250(utf8);
    };
    return OperatorBox{
        ansi("Ochrana platieb pri páde programu je vypnutá"),
        ansi("Záznam o prebiehajúcej platbe sa nepodarilo zapísať:\r\n") + recordPath.string() +
            "\r\n" + reason +
            ansi("\r\n\r\nPlatby pokračujú. Ak sa však program počas platby ukončí (pád, výpadok "
                 "napájania), po spustení nebude vedieť, že platba prebiehala, a požiadavku "
                 "pokladnice môže spracovať znova: zákazník by zaplatil dvakrát.\r\nUvoľnite "
                 "miesto na disku alebo opravte priečinok programu."),
        MB_OK | MB_ICONWARNING | MB_TOPMOST};
}
