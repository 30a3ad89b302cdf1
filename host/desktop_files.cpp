/*
 * Shows GTK file dialogs and carries out the chosen read or write on a worker thread. A command
 * builds its dialog and returns at once; the response callback answers a cancelled dialog directly
 * and otherwise passes the path to runInWorker, whose answer reaches the sink back on the main
 * loop. The launch file takes the same worker path without a dialog. File contents travel in
 * shared pointers, because they must outlast the command that received them.
 */
#include "host/desktop_files.h"

#include <memory>

#include "engine/base/failure.h"
#include "host/file_name.h"
#include "host/whole_file.h"

namespace tsy::host {

using nlohmann::json;

namespace {

// Runs work on a worker thread and hands its answer to done on the calling thread's loop.
void runInWorker(std::function<ChannelAnswer()> work, AnswerSink done) {
  // Work, sink and answer travel together as the task's data. The worker fills in the answer and
  // the loop reads it after the task has returned, so the two threads do not use it at the same
  // time and no lock is needed.
  struct Job {
    std::function<ChannelAnswer()> work;
    AnswerSink done;
    ChannelAnswer answer;
  };
  GTask* task = g_task_new(nullptr, nullptr,
                           [](GObject*, GAsyncResult* result, gpointer) {
                             auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
                             job->done(std::move(job->answer));
                           },
                           nullptr);
  g_task_set_task_data(task, new Job{std::move(work), std::move(done), {}},
                       [](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    job->answer = job->work();
    g_task_return_boolean(t, TRUE);
  });
  // The running task holds its own reference; the Job is deleted when the last one goes, after
  // done has been called.
  g_object_unref(task);
}

// Whole-file write; false with errno's story in the returned message.
std::string writeWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // GLib writes a temporary file and renames it over the target, so a failed write does not leave
  // a half-written file under the final name. An empty return value means success.
  GError* error = nullptr;
  if (g_file_set_contents(path.c_str(), reinterpret_cast<const gchar*>(bytes.data()),
                          static_cast<gssize>(bytes.size()), &error)) {
    return {};
  }
  std::string message = "写文件失败：" + path + "（" + error->message + "）";
  g_error_free(error);
  return message;
}

void addFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    // A filter without a name is labelled with its first pattern, such as "*.svg", so it must have
    // at least one.
    gtk_file_filter_set_name(filter, f.name.empty() ? f.patterns.front().c_str() : f.name.c_str());
    for (const std::string& pattern : f.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// Shows a native dialog; onChosen gets the chosen path, or empty when the user cancelled.
void runDialog(GtkFileChooserNative* dialog, std::function<void(std::string)> onChosen) {
  // The signal connection owns this heap copy and deletes it through the closure's notify
  // function.
  auto* callback = new std::function<void(std::string)>(std::move(onChosen));
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
        std::string path;
        // Closing or cancelling the dialog gives another response, which leaves the path empty.
        if (response == GTK_RESPONSE_ACCEPT) {
          if (gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
            path = chosen;
            g_free(chosen);
          }
        }
        (*static_cast<std::function<void(std::string)>*>(data))(std::move(path));
        // Drops the reference from the dialog's creation, so it has to follow the callback, whose
        // storage goes away with the dialog.
        g_object_unref(d);
      }),
      callback, [](gpointer data, GClosure*) { delete static_cast<std::function<void(std::string)>*>(data); },
      GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

// Without a channel the texts are Chinese.
bool DesktopFiles::english() const { return channel_ != nullptr && channel_->language() == "en"; }

void DesktopFiles::save(OutputBytes file, std::vector<FileFilter> filters, AnswerSink done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(english() ? "Save file" : "保存文件", parent_,
                                                             GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, file.name.c_str());
  addFilters(chooser, filters);
  // std::function needs a copyable callable; sharing the contents lets the callbacks be copied
  // without duplicating the bytes.
  auto shared = std::make_shared<OutputBytes>(std::move(file));
  runDialog(dialog, [shared, done = std::move(done)](std::string path) {
    if (path.empty()) return done(ChannelAnswer::json(200, {{"saved", false}}));
    runInWorker(
        [shared, path] {
          const std::string failure = writeWhole(path, shared->bytes);
          if (!failure.empty()) return ChannelAnswer::json(500, {{"error", failure}});
          return ChannelAnswer::json(200, {{"saved", true}, {"path", path}});
        },
        done);
  });
}

void DesktopFiles::saveFolder(std::string title, std::vector<OutputBytes> files, AnswerSink done) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  auto shared = std::make_shared<std::vector<OutputBytes>>(std::move(files));
  runDialog(dialog, [shared, done = std::move(done)](std::string folder) {
    if (folder.empty()) return done(ChannelAnswer::json(200, {{"saved", false}}));
    runInWorker(
        [shared, folder] {
          json written = json::array();
          // One after another, in the page's order; each name is checked again right here.
          for (const OutputBytes& f : *shared) {
            // Checked before the name is joined to the folder; a bad name stops the loop.
            if (!isSafeFileName(f.name)) return ChannelAnswer::json(400, {{"error", "文件名不合规：" + f.name}});
            gchar* path = g_build_filename(folder.c_str(), f.name.c_str(), nullptr);
            const std::string failure = writeWhole(path, f.bytes);
            g_free(path);
            // Files already written stay on disk, and the answer names them: if the third fails,
            // written holds the first two.
            if (!failure.empty()) return ChannelAnswer::json(500, {{"error", failure}, {"written", written}});
            written.push_back(f.name);
          }
          return ChannelAnswer::json(200, {{"saved", true}, {"folder", folder}, {"written", written}});
        },
        done);
  });
}

void DesktopFiles::open(std::string title, std::vector<FileFilter> filters, AnswerSink done) {
  if (title.empty()) title = english() ? "Open file" : "打开文件";
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent_, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  addFilters(GTK_FILE_CHOOSER(dialog), filters);
  runDialog(dialog, [done = std::move(done)](std::string path) {
    if (path.empty()) return done(ChannelAnswer::json(200, {{"cancelled", true}}));
    runInWorker([path] { return readFileAnswer(path); }, done);
  });
}

void DesktopFiles::launchFile(AnswerSink done) {
  if (!launchFile_) return done(ChannelAnswer::json(200, {{"none", true}}));
  // Handed over once: a reload of the page starts empty, as after a plain start.
  const std::string path = std::move(*launchFile_);
  // Moving the string out leaves the optional engaged, so it must be reset for the next call to
  // answer none.
  launchFile_.reset();
  runInWorker([path] { return readFileAnswer(path); }, std::move(done));
}

}  // namespace tsy::host
