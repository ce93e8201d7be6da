#pragma once
// TFrameGlobalPay, the settings window's frame: every operator-editable setting of both
// configurations in five collapsible category panels, the Save buttons, and the test benches of
// the card terminal and the print manager. The frame presents; the core decides: its controls are
// copied into a SettingsForm and each handler forwards to SettingsModel, TerminalBench or
// PrintManagerTest. Object names are the controls' names.
#include "settings/PrintManagerTest.h"
#include "settings/QrPanelsBench.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsModel.h"
#include "settings/TerminalBench.h"

#include <QWidget>

#include <array>
#include <functional>
#include <utility>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

class TDM;

// One collapsible category panel: a header button with the caption and the content under it.
class TCategoryPanel final : public QWidget {
    Q_OBJECT
public:
    TCategoryPanel(const QString& name, const QString& caption, int tag, QWidget* parent);
    QWidget* content() const { return content_; }
    int tag() const { return tag_; }
    bool expanded() const;
    void setExpanded(bool on);

signals:
    // The operator opened the panel.
    void expandedByUser(TCategoryPanel* panel);

private:
    QToolButton* header_;
    QWidget* content_;
    int tag_;
};

class TFrameGlobalPay final : public QWidget {
    Q_OBJECT
public:
    TFrameGlobalPay(TDM& hub, QrSettingsStore& qr, QWidget* parent = nullptr);

    // Fills every control from the current settings (the main window calls it each time the
    // settings are shown), then collapses every panel.
    void loadSettings();
    void collapseAll();

    // The settings window closes (with or without a Save): see SettingsModel::settingsClosed.
    void settingsClosed();

    // The controls as data, and back.
    SettingsForm form() const;
    void showForm(const SettingsForm& form);

    // Handlers (each shows its error in the default error box).
    void ButtonSaveConfigClick();
    void ButtonInFileClick();
    void BtnInfoRbClick();
    void BtnRbTestClick();
    void BtnConnectClick();
    void ButtonSendPacketClick();
    void ButtonRefreshClick();
    void ComboBoxTerminalChange();
    void EditVsMaskMouseUp();
    void ButtonQrRB4700PathClick();
    void CheckBoxPrinterClick() { updatePrinterControls(); }
    void rgPrinterClick() { updatePrinterControls(); }
    void CheckBoxPrintOnIpClick();
    void CheckBoxPrintOnLZClick();
    void CheckBoxDisplayEnableClick();
    void updatePrinterControls();
    void CategoryPanelExpand(TCategoryPanel* panel);
    void CategoryPanelMiravoExpand();

    // The "Display", "Banka" and "Miravo" panels' buttons and selectors.
    void ButtonSetBaudClick();
    void ButtonRestartClick();
    void ButtonDspClearClick();
    void ButtonSetCPClick();
    void ButtonSetBrightClick();
    void ButtonDspTestClick();
    void ButtonSetLinesClick();
    void ButtonDspDefaultClick();
    void ComboBoxColorChange();
    void ColorBoxTextChange();
    void ColorBoxBkgChange();
    void ButtonColorClick();
    void ButtonGetPictureClick();
    void ButtonSavePictureClick();
    void ButtonShowPictureClick();
    void ComboBoxPictureChange() {}
    void ButtonSetPictureClick();
    void tsFormDisplayShow();
    void ComboBoxDisplayChange();
    void ButtonDspFormTestClick();
    void ButtonBankTestClick();
    void ButtonCertClick();
    void ButtonLoadCertifClick();

    // Bound by the main window to its test print.
    QPushButton* ButtonTestPrinter = nullptr;
    std::array<TCategoryPanel*, 5> panels{}; // by tag

protected:
    // The mouse released over EditVsMask, and the page tsFormDisplay shown.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a handler on the current controls: no exception leaves it.
    void guarded(const std::function<void()>& handler);
    // Applies a form the core changed.
    void apply(const std::function<void(SettingsForm&)>& change);
    // Opens the bad field's panel and page, names it in a box and focuses it.
    void showProblem(const FieldProblem& problem, bool saveBox);

    QWidget* buildTerminalPanel();
    QWidget* buildPrintManagerPanel();
    QWidget* buildBankPanel();
    QWidget* buildDisplayPanel();
    QWidget* buildMiravoPanel();

    // Control makers: each creates the control with its object name, puts it into the layout
    // with its label and binds it to its member of SettingsForm.
    QLineEdit* edit(QFormLayout* layout, const char* name, const QString& label,
                    QString SettingsForm::*member, bool digitsOnly = false, int maxLength = 0);
    QCheckBox* check(QFormLayout* layout, const char* name, const QString& caption,
                     bool SettingsForm::*member);
    QComboBox* list(QFormLayout* layout, const char* name, const QString& label,
                    const QStringList& items, int SettingsForm::*member);
    QComboBox* textList(QFormLayout* layout, const char* name, const QString& label,
                        const QStringList& items, bool editable, QString SettingsForm::*member,
                        QStringList SettingsForm::*itemsMember = nullptr);
    QSpinBox* number(QFormLayout* layout, const char* name, const QString& label, int min, int max,
                     int SettingsForm::*member);
    QButtonGroup* radios(QFormLayout* layout, const char* name, const QString& caption,
                         const QStringList& items, int SettingsForm::*member);
    QPlainTextEdit* memo(QVBoxLayout* layout, const char* name, QString SettingsForm::*member);
    QPushButton* button(QFormLayout* layout, const char* name, const QString& caption,
                        void (TFrameGlobalPay::*handler)());
    // A colour selector: the usual colours, and any other stored value as an item of its own.
    QComboBox* colorBox(QFormLayout* layout, const char* name, const QString& label,
                        void (TFrameGlobalPay::*handler)());
    static void selectColor(QComboBox* box, int color);

    TDM& hub_;
    SettingsModel model_;
    TerminalBench bench_;
    PrintManagerTest printManagerTest_;
    QrPanelsBench qrBench_;

    std::vector<std::pair<QLineEdit*, QString SettingsForm::*>> texts_;
    std::vector<std::pair<QCheckBox*, bool SettingsForm::*>> checks_;
    std::vector<std::pair<QComboBox*, int SettingsForm::*>> indices_;
    std::vector<std::pair<QComboBox*, QString SettingsForm::*>> comboTexts_;
    std::vector<std::pair<QComboBox*, QStringList SettingsForm::*>> comboItems_;
    std::vector<std::pair<QSpinBox*, int SettingsForm::*>> numbers_;
    std::vector<std::pair<QButtonGroup*, int SettingsForm::*>> radios_;
    std::vector<std::pair<QPlainTextEdit*, QString SettingsForm::*>> memos_;
    std::array<QCheckBox*, 7> pay_{};
    QListWidget* CheckListBoxPict = nullptr;
    QDateEdit* OrigDate = nullptr;
    QLabel* LabelTerminal_ID = nullptr;
    QLabel* LabelResponseMessage = nullptr;
    QTabWidget* pgcConfig = nullptr;
    QTabWidget* pgcDisplay = nullptr;
    QTabWidget* pgcMiravo = nullptr;
    QPushButton* BtnConnect = nullptr;
    QPushButton* ButtonDspTest = nullptr;
    QComboBox* ColorBoxText = nullptr;
    QComboBox* ColorBoxBkg = nullptr;
    QComboBox* ComboBoxDisplay = nullptr;
    QWidget* tsFormDisplay = nullptr;
    QLineEdit* EditVsMask = nullptr;
};
