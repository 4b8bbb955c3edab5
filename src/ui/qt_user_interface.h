// CQtUserInterface: the user-interface seam of one session, on Qt. Worker threads and device
// drivers call it from any thread; it hands everything to the user-interface thread. View
// codes and update hints are queued to the session's view and handled there in the order they
// were posted. A message box or a file chooser asked from a worker thread blocks that thread
// until the user has answered, while the user-interface thread goes on; asked on the
// user-interface thread itself, it is shown at once.
//
// Threads: every operation from any thread; SetViewCodeHandler, SetUpdateHandler and
// SetMessageRunner on the user-interface thread before the session starts. The object lives
// on the user-interface thread; what is queued for it is dropped once it is destroyed.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/user_interface.h"

class CQtUserInterface final : public QObject, public platform::UserInterface {
  Q_OBJECT

 public:
  using ViewCodeHandler = std::function<void(int code)>;
  using UpdateHandler = std::function<void(unsigned hint)>;
  using MessageRunner = std::function<platform::MessageAnswer(
      const std::string& text, platform::MessageIcon icon, platform::MessageButtons buttons)>;

  explicit CQtUserInterface(QObject* parent = nullptr);

  // The window message boxes and choosers are centred on (may be null).
  void SetDialogParent(QWidget* parent) { dialogParent_ = parent; }
  void SetViewCodeHandler(ViewCodeHandler handler) { onViewCode_ = std::move(handler); }
  void SetUpdateHandler(UpdateHandler handler) { onUpdate_ = std::move(handler); }
  // Replaces the message box (tests answer with it); runs on the user-interface thread.
  void SetMessageRunner(MessageRunner runner) { runner_ = std::move(runner); }

  platform::MessageAnswer ShowMessage(std::string_view text, platform::MessageIcon icon,
                                      platform::MessageButtons buttons) override;
  std::optional<std::string> ChooseFileToOpen(std::string_view title,
                                              std::string_view filter) override;
  std::optional<std::string> ChooseFileToSave(std::string_view title,
                                              std::string_view suggested_name,
                                              std::string_view filter) override;
  void PostViewCode(int code) override;
  void UpdateViews(unsigned hint) override;
  // A Yes/No question whose default is No: Enter, Escape and the close box answer No, so only
  // a deliberate Yes goes on. True for Yes. Blocks a worker thread as ShowMessage does.
  bool AskDefaultNo(std::string_view text);

  // "Peloran Files (*.plr)|*.plr|All Files (*.*)|*.*||" as Qt's name filters.
  static QString QtFilter(std::string_view filter);
  // The message box of the program: the session's texts with CR LF line breaks shown as lines.
  static platform::MessageAnswer RunMessageBox(QWidget* parent, const std::string& text,
                                               platform::MessageIcon icon,
                                               platform::MessageButtons buttons,
                                               bool defaultNo = false);
  // The box RunMessageBox shows, not yet shown.
  static std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const std::string& text,
                                                     platform::MessageIcon icon,
                                                     platform::MessageButtons buttons,
                                                     bool defaultNo);

 private:
  bool OnOwnThread() const;
  // Runs `work` on the user-interface thread and waits for it.
  void RunOnOwnThread(const std::function<void()>& work);
  // The message box (or the test's runner) on the user-interface thread; its answer.
  platform::MessageAnswer AskOnOwnThread(std::string_view text, platform::MessageIcon icon,
                                         platform::MessageButtons buttons, bool defaultNo);
  // A file chooser on the user-interface thread; nothing when it was cancelled.
  std::optional<std::string> ChooseOnOwnThread(const std::function<QString()>& chooser);

  QWidget* dialogParent_ = nullptr;
  ViewCodeHandler onViewCode_;
  UpdateHandler onUpdate_;
  MessageRunner runner_;
};
