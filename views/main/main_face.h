#pragma once

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>
#include <memory>

#include "views/common/view_session.h"

namespace kb::views::main {
class SettingsSection;
class OverviewSection;
class RecentUploads;
class StatusCard;
class UpdatesGroup;
}  // namespace kb::views::main

namespace kb::views {

class UploadToast;

// The face of the main window: a sidebar (product, section navigation, hotkeys and
// local-save cards, the status card) beside the main column (header with the section
// title, status line and links; the Overview or the Settings section). Only the section
// scrolls, under the header. At 720 pixels wide or less the columns and the parts of the
// header and panels stack, and the whole page scrolls.
class MainFace : public QWidget {
    Q_OBJECT
  public:
    enum class Section { Overview, Settings };

    // Owns the session and runs its load. Without `uploads`, the Overview lists the
    // uploads the local store holds.
    explicit MainFace(std::unique_ptr<ViewSession> session, main::RecentUploads* uploads = nullptr,
                      QWidget* parent = nullptr);
    // Shows a session that someone else owns and loads (the main window's page), from
    // whatever state it has reached.
    explicit MainFace(ViewSession& session, QWidget* parent = nullptr);
    ~MainFace() override;

    ViewSession& session() { return *session_; }
    ShellClient& shell() { return session_->shell(); }

    Section section() const { return section_; }
    void showSection(Section section);
    // The tray's "Connection settings": switches to Settings, or brings the form to the
    // top of the view when Settings is already shown.
    void openSettings();

    bool compact() const { return compact_; }
    QString statusText() const { return status_->text(); }
    // What the face says when settings cannot be saved to disk; hidden otherwise.
    QLabel* storeNotice() const { return storeNotice_; }
    QString titleText() const { return title_->text(); }
    main::SettingsSection& settings() { return *settings_; }
    main::OverviewSection& overview() { return *overview_; }
    main::StatusCard& statusCard() { return *statusCard_; }
    main::UpdatesGroup& updatesGroup() { return *updatesGroup_; }
    QPushButton* versionButton() const { return versionButton_; }
    // What scrolls: the section, or in the stacked layout the whole page.
    QScrollArea* scrollArea() const { return scroll_; }
    QPushButton* navButton(Section section) const {
        return section == Section::Overview ? overviewNav_ : settingsNav_;
    }

    // Null when the view does not talk to the service.
    UploadToast* uploadToast() const { return toast_; }

    // Where the controls are and what they hold, for tests driving the running program.
    json::Value describe();

  signals:
    void sectionChanged(kb::views::MainFace::Section section);
    void compactChanged(bool compact);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Shows `owned` if there is one, otherwise `borrowed`.
    MainFace(std::unique_ptr<ViewSession> owned, ViewSession* borrowed,
             main::RecentUploads* uploads, QWidget* parent);
    QWidget* buildSidebar();
    QWidget* buildHeader();
    void applyCompact(bool compact);
    // Puts the sidebar, the header and the sections where the wide or the stacked layout
    // wants them.
    void arrange(bool compact);
    void scrollToSettings();

    std::unique_ptr<ViewSession> ownedSession_;
    ViewSession* session_ = nullptr;
    Section section_ = Section::Overview;
    bool compact_ = false;
    QBoxLayout* root_ = nullptr;
    QBoxLayout* sideLayout_ = nullptr;
    QWidget* column_ = nullptr;
    QBoxLayout* columnLayout_ = nullptr;
    QWidget* headerWidget_ = nullptr;
    QWidget* sections_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* page_ = nullptr;
    QBoxLayout* pageLayout_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QPushButton* overviewNav_ = nullptr;
    QPushButton* settingsNav_ = nullptr;
    QBoxLayout* header_ = nullptr;
    QBoxLayout* headerButtons_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* storeNotice_ = nullptr;
    QPushButton* dashboard_ = nullptr;
    main::RecentUploads* uploads_ = nullptr;
    main::OverviewSection* overview_ = nullptr;
    main::StatusCard* statusCard_ = nullptr;
    main::UpdatesGroup* updatesGroup_ = nullptr;
    QPushButton* versionButton_ = nullptr;
    main::SettingsSection* settings_ = nullptr;
    QPointer<QPropertyAnimation> scrolling_;
    UploadToast* toast_ = nullptr;
};

}  // namespace kb::views
