// The system's file chooser for the document: saving a text the document made (an
// export) under a name the user picks, and picking files for the document's file inputs.
// Both open in the folder used last, which is remembered across runs.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace kavo {

extern const char* const kFilesHandler;

class FileDialogs {
 public:
  // folder_file: where the last folder is kept; parent: the window the choosers belong to
  // (asked at each use, since the window may be gone).
  FileDialogs(std::string folder_file, std::function<GtkWindow*()> parent);
  FileDialogs(const FileDialogs&) = delete;
  FileDialogs& operator=(const FileDialogs&) = delete;

  // Answers the view's file inputs and the document's save requests from now on.
  void attach(WebKitWebView* view);

  GtkWindow* parent() const { return parent_(); }
  std::string start_folder() const;
  void remember_folder_of(GFile* file);

 private:
  std::string folder_file_;
  std::string last_folder_;
  std::function<GtkWindow*()> parent_;
};

}  // namespace kavo
