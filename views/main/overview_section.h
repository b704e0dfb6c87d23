#pragma once

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <vector>

#include "views/main/recent_uploads.h"

namespace kb::views {
class ViewSession;
}

namespace kb::views::main {

class ButtonSpinner;

// One shown history entry: thumbnail, title, size and time, share link, and its buttons.
class HistoryRow : public QFrame {
    Q_OBJECT
  public:
    HistoryRow(const UploadEntry& entry, const QImage* thumbnail, bool busy, bool compact,
               QWidget* parent = nullptr);

    const std::string& id() const { return id_; }
    QLabel* thumbnailBox() const { return thumbnail_; }
    QPushButton* titleButton() const { return title_; }
    QLabel* detailsLine() const { return details_; }
    QPushButton* linkButton() const { return link_; }  // null without a share link
    QPushButton* openButton() const { return open_; }  // null without a share link
    QPushButton* copyButton() const { return copy_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* removeButton() const { return remove_; }

  signals:
    void openLink(const std::string& url);
    void copyText(const std::string& text);
    void deleteRequested(const std::string& id);
    void removeRequested(const std::string& id);

  private:
    std::string id_;
    QLabel* thumbnail_ = nullptr;
    QPushButton* title_ = nullptr;
    QLabel* details_ = nullptr;
    QPushButton* link_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* remove_ = nullptr;
};

// The Overview section: connection panel, update panel (while a newer release is
// known), recent uploads and the capture bar. It shows the view's state and calls the
// operations; it keeps no rules of its own.
class OverviewSection : public QWidget {
    Q_OBJECT
  public:
    OverviewSection(ViewSession& session, RecentUploads& uploads, QWidget* parent = nullptr);

    QLabel* connectionHeading() const { return connectionHeading_; }
    QLabel* connectionText() const { return connectionText_; }
    QPushButton* connectCloudButton() const { return connectCloud_; }
    QPushButton* createAccountButton() const { return createAccount_; }
    QFrame* updatePanel() const { return updatePanel_; }
    QLabel* updateHeading() const { return updateHeading_; }
    QLabel* updateNote() const { return updateNote_; }
    QProgressBar* updateProgress() const { return progress_; }
    QPushButton* versionHistoryButton() const { return versionHistory_; }
    QPushButton* installButton() const { return install_; }
    QLineEdit* searchField() const { return search_; }
    QPushButton* refreshButton() const { return refresh_; }
    const std::vector<HistoryRow*>& rows() const { return rows_; }
    QLabel* emptyBox() const { return empty_; }
    QCheckBox* autoStartBox() const { return autoStart_; }

    // Stacks the parts of the panels for a narrow view.
    void setCompact(bool compact);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  signals:
    void connectCloudRequested();

  private:
    QWidget* buildConnectionPanel();
    QWidget* buildUpdatePanel();
    QWidget* buildHistoryPanel();
    QWidget* buildCaptureBar();
    void showConnection();
    void showRelease();
    void showInstalling();
    void showProgress();
    void showHistory();
    void makeRows(const std::vector<UploadEntry>& shown);
    void showEmptyText();

    ViewSession& session_;
    RecentUploads& uploads_;
    // Lays the history panel's title row out for the width there is.
    void fitTitleRow();

    bool compact_ = false;
    QLabel* badge_ = nullptr;
    QBoxLayout* connectionLayout_ = nullptr;
    QLabel* connectionHeading_ = nullptr;
    QLabel* connectionText_ = nullptr;
    QWidget* connectionButtons_ = nullptr;
    QBoxLayout* connectionButtonsLayout_ = nullptr;
    QPushButton* connectCloud_ = nullptr;
    QPushButton* createAccount_ = nullptr;
    QFrame* updatePanel_ = nullptr;
    QBoxLayout* updateButtons_ = nullptr;
    QLabel* updateHeading_ = nullptr;
    QLabel* updateNote_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* versionHistory_ = nullptr;
    QPushButton* install_ = nullptr;
    ButtonSpinner* spinner_ = nullptr;
    QBoxLayout* historyTitle_ = nullptr;
    QBoxLayout* searchRow_ = nullptr;
    QLineEdit* search_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QBoxLayout* entries_ = nullptr;
    std::vector<HistoryRow*> rows_;
    std::string shownKey_;  // what the rows show; see showHistory()
    QLabel* empty_ = nullptr;
    QBoxLayout* captureLayout_ = nullptr;
    QCheckBox* autoStart_ = nullptr;
};

}  // namespace kb::views::main
