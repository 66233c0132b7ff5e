/*
 * Shows the native file chooser for the page's save requests and for its file inputs. Each request
 * allocates a job holding its own references, connects it to the dialog's response and returns at
 * once. The response callback takes the job back, answers WebKit, then drops the references and
 * the dialog. Jobs and signal handlers carry a plain FileDialogs pointer, so that object must
 * outlive the view's signals and any open dialog. A successful save or pick updates the folder in
 * which the next dialog opens.
 */
#include "file_dialogs.h"

#include <memory>
#include <vector>

#include "file_names.h"

namespace kavo {

const char* const kFilesHandler = "kavoFiles";

namespace {

// Exports are small; anything larger is not ours to write.
constexpr std::size_t kMaxText = 20 * 1024 * 1024;

struct GFree {
  void operator()(gchar* p) const { g_free(p); }
};
using GText = std::unique_ptr<gchar, GFree>;

// A property that is absent or not a string gives an empty string, so callers cannot tell it from
// empty text.
std::string text_property(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string out;
  if (value && jsc_value_is_string(value)) {
    GText text(jsc_value_to_string(value));
    out = text.get();
  }
  if (value) g_object_unref(value);
  return out;
}

// The caller owns the returned dialog. It must stay referenced until the user answers, so saved
// and chosen are the ones to release it.
GtkFileChooserNative* chooser(const FileDialogs& dialogs, GtkFileChooserAction action) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new("Kavo", dialogs.parent(), action, nullptr, nullptr);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), dialogs.start_folder().c_str());
  return dialog;
}

// --- saving --------------------------------------------------------------------------

struct SaveJob {
  FileDialogs* dialogs;
  std::string text;
  // reply and context are references owned by the job; saved releases both after answering.
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

// The promise resolves true once the file is written and false when the user cancels;
// a failed write rejects with the system's reason.
void saved(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Taking ownership first frees the job on each way out, whatever the response was.
  std::unique_ptr<SaveJob> job(static_cast<SaveJob*>(data));
  bool written = false;
  GError* error = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    // No etag is passed, so the file is replaced even if it changed meanwhile; the user has
    // already confirmed an overwrite in the dialog.
    written = file && g_file_replace_contents(file, job->text.data(), job->text.size(), nullptr, FALSE, G_FILE_CREATE_NONE, nullptr,
                                              nullptr, &error);
    if (written) job->dialogs->remember_folder_of(file);
    if (file) g_object_unref(file);
  }
  // Only a failed write sets error. A cancel, or an accepted dialog without a file, leaves it null
  // and is answered with false.
  if (error) {
    webkit_script_message_reply_return_error_message(job->reply, error->message);
    g_error_free(error);
  } else {
    JSCValue* answer = jsc_value_new_boolean(job->context, written);
    webkit_script_message_reply_return_value(job->reply, answer);
    g_object_unref(answer);
  }
  webkit_script_message_reply_unref(job->reply);
  g_object_unref(job->context);
  g_object_unref(dialog);
}

gboolean save_requested(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* dialogs = static_cast<FileDialogs*>(data);
  // Returning TRUE tells WebKit the message is handled, both when the reply is sent here and when
  // it follows later from saved.
  if (!jsc_value_is_object(value)) {
    webkit_script_message_reply_return_error_message(reply, "expected a name and a text");
    return TRUE;
  }
  std::string text = text_property(value, "text");
  // The limit counts bytes, not characters: 20971520 bytes still pass and one more is refused
  // before any dialog opens.
  if (text.size() > kMaxText) {
    webkit_script_message_reply_return_error_message(reply, "the text is too large");
    return TRUE;
  }
  GtkFileChooserNative* dialog = chooser(*dialogs, GTK_FILE_CHOOSER_ACTION_SAVE);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  // The page only suggests a name: "../lists/mine.opml" is offered as "mine.opml".
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), plain_file_name(text_property(value, "name")).c_str());
  // WebKit only lends the reply and the context for the duration of this signal, so the job takes
  // a reference to each.
  auto* job = new SaveJob{dialogs, std::move(text), webkit_script_message_reply_ref(reply),
                          JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
  g_signal_connect(dialog, "response", G_CALLBACK(saved), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return TRUE;
}

// --- the document's file inputs -----------------------------------------------------

struct ChooseJob {
  FileDialogs* dialogs;
  WebKitFileChooserRequest* request;
};

void chosen(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<ChooseJob> job(static_cast<ChooseJob*>(data));
  // A cancel and an accepted dialog without names both give a null list, and both end in
  // cancelling the request.
  GSList* names = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)) : nullptr;
  if (names) {
    std::vector<const gchar*> list;
    for (GSList* l = names; l; l = l->next) list.push_back(static_cast<const gchar*>(l->data));
    // WebKit expects a null-terminated array. Its pointers still belong to names, which is
    // therefore freed only after the last use of list.
    list.push_back(nullptr);
    webkit_file_chooser_request_select_files(job->request, list.data());
    GFile* first = g_file_new_for_path(list.front());
    job->dialogs->remember_folder_of(first);
    g_object_unref(first);
    g_slist_free_full(names, g_free);
  } else {
    webkit_file_chooser_request_cancel(job->request);
  }
  g_object_unref(job->request);
  g_object_unref(dialog);
}

gboolean run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  auto* dialogs = static_cast<FileDialogs*>(data);
  GtkFileChooserNative* dialog = chooser(*dialogs, GTK_FILE_CHOOSER_ACTION_OPEN);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), webkit_file_chooser_request_get_select_multiple(request));
  // The chooser takes over the filter it is given; the request keeps its own.
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request))
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), GTK_FILE_FILTER(g_object_ref(filter)));
  auto* job = new ChooseJob{dialogs, WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request))};
  g_signal_connect(dialog, "response", G_CALLBACK(chosen), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return TRUE;
}

}  // namespace

FileDialogs::FileDialogs(std::string folder_file, std::function<GtkWindow*()> parent)
    : folder_file_(std::move(folder_file)), parent_(std::move(parent)) {
  gchar* kept = nullptr;
  // On a first run there is no such file; last_folder_ then stays empty and start_folder falls
  // back.
  if (g_file_get_contents(folder_file_.c_str(), &kept, nullptr, nullptr)) {
    last_folder_ = kept;
    g_free(kept);
  }
}

void FileDialogs::attach(WebKitWebView* view) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kFilesHandler, nullptr);
  // The signal's detail is the handler name, so messages to other handlers do not reach
  // save_requested.
  const std::string signal = std::string("script-message-with-reply-received::") + kFilesHandler;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(save_requested), this);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(run_file_chooser), this);
}

// The folder used last while it still exists; else the documents folder, else home.
std::string FileDialogs::start_folder() const {
  if (!last_folder_.empty() && g_file_test(last_folder_.c_str(), G_FILE_TEST_IS_DIR)) return last_folder_;
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  // GLib returns null when no documents folder is configured.
  if (documents && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
  return g_get_home_dir();
}

void FileDialogs::remember_folder_of(GFile* file) {
  GFile* folder = g_file_get_parent(file);
  if (!folder) return;
  GText path(g_file_get_path(folder));
  g_object_unref(folder);
  // A folder without a local path cannot be kept as text, and an unchanged one needs no write.
  if (!path || last_folder_ == path.get()) return;
  last_folder_ = path.get();
  GText dir(g_path_get_dirname(folder_file_.c_str()));
  g_mkdir_with_parents(dir.get(), 0700);
  // A failed write is ignored: last_folder_ is already set, so the folder is lost only for the
  // next run.
  g_file_set_contents(folder_file_.c_str(), last_folder_.c_str(), -1, nullptr);
}

}  // namespace kavo
