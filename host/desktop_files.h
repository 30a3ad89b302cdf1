// The desktop's file commands: GTK's native file dialogs, then a whole-file write or read on
// a worker thread, the answer handed back on the main loop.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "host/channel.h"

namespace tsy::host {

// HostCommands for one window; the dialogs speak the language of the channel's newest session.
class DesktopFiles : public HostCommands {
 public:
  DesktopFiles(GtkWindow* parent, const Channel* channel) : parent_(parent), channel_(channel) {}

  void save(OutputBytes file, std::vector<FileFilter> filters, AnswerSink done) override;
  void saveFolder(std::string title, std::vector<OutputBytes> files, AnswerSink done) override;
  void open(std::string title, std::vector<FileFilter> filters, AnswerSink done) override;
  void launchFile(AnswerSink done) override;

  void setChannel(const Channel* channel) { channel_ = channel; }
  // The file named on the command line, read only when the page asks for it.
  void setLaunchFile(std::string path) { launchFile_ = std::move(path); }

 private:
  bool english() const;

  GtkWindow* parent_;
  const Channel* channel_;
  std::optional<std::string> launchFile_;
};

}  // namespace tsy::host
