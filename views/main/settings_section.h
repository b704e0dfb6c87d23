#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <vector>

class QBoxLayout;

namespace kb::views {
class ViewSession;
}

namespace kb::views::main {

// The Settings section: the connection form with its links, About, Hotkeys and Local
// save groups and the Save settings button. It shows the view's state and calls the
// settings operations; it keeps no rules of its own.
class SettingsSection : public QFrame {
    Q_OBJECT
  public:
    explicit SettingsSection(ViewSession& session, QWidget* parent = nullptr);

    QLineEdit* apiUrlField() const { return apiUrl_; }
    QLineEdit* apiTokenField() const { return apiToken_; }
    QCheckBox* launchAtLoginBox() const { return launchAtLogin_; }
    QCheckBox* firstDisplayBox() const { return firstDisplay_; }
    const std::vector<QCheckBox*>& textLanguageBoxes() const { return textLanguages_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* resetTokenButton() const { return resetToken_; }
    QPushButton* createAccountButton() const { return createAccount_; }
    QPushButton* getTokenButton() const { return getToken_; }
    QString serverLine() const { return server_->text(); }
    QString tokenLine() const { return token_->text(); }
    QString installIdLine() const { return installId_->text(); }
    bool isMarked(const QLineEdit* field) const;

    // Where the Updates group goes, above the Save settings button.
    QBoxLayout* updatesSlot() const { return updatesSlot_; }

    // Submits the form as the button and Enter do: refused, with the empty fields
    // marked, while a field is empty; ignored while a save runs.
    bool submit();

    // Stacks the parts of its rows for a narrow view.
    void setCompact(bool compact);

  private:
    QWidget* buildConnection();
    QWidget* buildAbout();
    QWidget* buildCapture();
    // A tick for each installed recognition language; the ticked ones are saved.
    QWidget* buildTextLanguages();
    void saveTextLanguages();
    QWidget* buildTextGroup(const QString& iconName, const QString& heading, const QString& text);
    QWidget* buildField(const QString& label, QLineEdit* field, QLabel* error);
    void bindState();
    void showWorkingBase();
    void showWorkingToken();
    void showSaving(bool saving);
    void setMarked(QLineEdit* field, QLabel* error, bool marked);
    void openPage(std::string_view url);

    ViewSession& session_;
    QLineEdit* apiUrl_ = nullptr;
    QLineEdit* apiToken_ = nullptr;
    QLabel* apiUrlError_ = nullptr;
    QLabel* apiTokenError_ = nullptr;
    QCheckBox* launchAtLogin_ = nullptr;
    QCheckBox* firstDisplay_ = nullptr;
    std::vector<QCheckBox*> textLanguages_;
    QPushButton* createAccount_ = nullptr;
    QPushButton* getToken_ = nullptr;
    QBoxLayout* linkButtons_ = nullptr;
    QLabel* server_ = nullptr;
    QLabel* token_ = nullptr;
    QLabel* installId_ = nullptr;
    QPushButton* resetToken_ = nullptr;
    QBoxLayout* updatesSlot_ = nullptr;
    QPushButton* save_ = nullptr;
    QTimer spinner_;
    int spinnerAngle_ = 0;
};

}  // namespace kb::views::main
