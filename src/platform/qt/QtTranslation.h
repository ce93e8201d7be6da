#pragma once
// Qt's own texts (the file dialog's columns, a line edit's context menu, …) in Slovak, as the
// rest of the program speaks, whatever the system's language.
class QCoreApplication;

// Installs Qt's Slovak translation on `app` for its lifetime. False when the translation is not
// installed on this system; Qt's texts then stay English.
bool installQtSlovakTexts(QCoreApplication& app);
