/*
 * Shows native file choosers on behalf of the web view: to save a text, to open a file as text,
 * and to fill a file input. A request only puts up the chooser and returns; a heap-allocated job
 * travels with the "response" signal, and the handler there answers the page, frees the job and
 * drops the dialog. FileDialogs supplies the parent window and the start folder, and learns the
 * new folder after a successful choice. Jobs and signal connections hold it as a plain pointer, so
 * it must outlive them.
 */
#include "file_dialogs.h"

#include <memory>
#include <vector>

#include "file_names.h"
#include "glib_text.h"

namespace kavo {

// attach() uses this both to register the handler and as the signal's detail, so the two cannot
// drift apart.
const char* const kFilesHandler = "kavoFiles";

namespace {

// Exports and imports are small; anything larger is not ours to write or read.
constexpr std::size_t kMaxText = 20 * 1024 * 1024;

// A missing property and one that is not a string both give "", so callers need no type checks of
// their own.
std::string text_property(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string out;
  if (value && jsc_value_is_string(value)) {
    Text text(jsc_value_to_string(value));
    out = text.get();
  }
  if (value) g_object_unref(value);
  return out;
}

// The caller owns the returned dialog; it stays alive while shown because only the response
// handler drops that reference.
GtkFileChooserNative* chooser(const FileDialogs& dialogs, GtkFileChooserAction action, const std::string& title = "") {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.empty() ? "Kavo" : title.c_str(), dialogs.parent(), action, nullptr, nullptr);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), dialogs.start_folder().c_str());
  return dialog;
}

// The filter of the file kind asked for (playlists, else OPML) under the name the document
// gives it, in the interface's language.
void add_filter(GtkFileChooserNative* dialog, const std::string& name, const std::string& kind) {
  // Without a name there is no filter at all, and the chooser shows every file.
  if (name.empty()) return;
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, name.c_str());
  // Any kind other than "playlist", the empty one included, gets the OPML patterns.
  const bool playlist = kind == "playlist";
  // Patterns are matched by case, hence the upper-case twins.
  const char* const opml[] = {"*.opml", "*.OPML", "*.xml", nullptr};
  const char* const playlists[] = {"*.m3u", "*.M3U", "*.m3u8", "*.M3U8", "*.pls", "*.PLS", "*.xspf", "*.XSPF", nullptr};
  for (const char* const* p = playlist ? playlists : opml; *p; ++p) gtk_file_filter_add_pattern(filter, *p);
  const char* const opml_types[] = {"text/x-opml", nullptr};
  const char* const playlist_types[] = {"audio/x-mpegurl", "audio/mpegurl", "audio/x-scpls", "application/xspf+xml", nullptr};
  for (const char* const* t = playlist ? playlist_types : opml_types; *t; ++t) gtk_file_filter_add_mime_type(filter, *t);
  // The chooser takes over the filter's floating reference, so nothing is released here.
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
}

// Holds the reply and the script context until the user has answered the chooser, long after the
// message handler returned. Copying is barred because each copy's destructor would release the
// same references again.
struct Reply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  Reply(WebKitScriptMessageReply* r, JSCValue* value)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))) {}
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  // Takes over the reference to `answer`, so a newly made value can be passed straight in.
  void give(JSCValue* answer) {
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
  }
  void fail(const char* reason) { webkit_script_message_reply_return_error_message(reply, reason); }
};

// --- saving --------------------------------------------------------------------------

struct SaveJob {
  FileDialogs* dialogs;
  std::string text;
  Reply reply;
};

// The promise resolves with the path once the file is written and false when the user
// cancels; a failed write rejects with the system's reason.
void saved(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Taking the job back into a unique_ptr frees it, and the reply's references with it, on every
  // way out.
  std::unique_ptr<SaveJob> job(static_cast<SaveJob*>(data));
  // Stays null on a cancel, which is what selects the false answer below.
  Text path;
  GError* error = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    // The null etag means no check whether the file changed meanwhile, and FALSE means no backup
    // copy is kept.
    if (file && g_file_replace_contents(file, job->text.data(), job->text.size(), nullptr, FALSE, G_FILE_CREATE_NONE, nullptr,
                                        nullptr, &error)) {
      job->dialogs->remember_folder_of(file);
      path.reset(g_file_get_parse_name(file));
    }
    if (file) g_object_unref(file);
  }
  if (error) {
    job->reply.fail(error->message);
    g_error_free(error);
  } else {
    job->reply.give(path ? jsc_value_new_string(job->reply.context, path.get()) : jsc_value_new_boolean(job->reply.context, FALSE));
  }
  g_object_unref(dialog);
}

void save(FileDialogs* dialogs, JSCValue* value, WebKitScriptMessageReply* reply) {
  std::string text = text_property(value, "text");
  // Checked before the chooser appears, so nobody picks a name for a text that is then refused.
  // Exactly 20,971,520 bytes still pass.
  if (text.size() > kMaxText) {
    webkit_script_message_reply_return_error_message(reply, "the text is too large");
    return;
  }
  GtkFileChooserNative* dialog = chooser(*dialogs, GTK_FILE_CHOOSER_ACTION_SAVE, text_property(value, "title"));
  add_filter(dialog, text_property(value, "filter"), text_property(value, "kind"));
  // The write replaces an existing file without asking, so the question has to come from the
  // chooser.
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), plain_file_name(text_property(value, "name")).c_str());
  // The braces build the Reply in place inside the job, which is how a type that cannot be copied
  // gets there.
  auto* job = new SaveJob{dialogs, std::move(text), {reply, value}};
  g_signal_connect(dialog, "response", G_CALLBACK(saved), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// --- opening ---------------------------------------------------------------------------

struct OpenJob {
  FileDialogs* dialogs;
  Reply reply;
};

// Takes over the reference to `value`, so the answer's fields can be made inline.
void set_property(JSCValue* object, const char* name, JSCValue* value) {
  jsc_value_object_set_property(object, name, value);
  g_object_unref(value);
}

// The chosen file as { name, size, text }; a file over the limit comes without its text,
// so the document can say it is too large. Cancelling gives null; a failed read rejects.
void opened(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<OpenJob> job(static_cast<OpenJob*>(data));
  GFile* file = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)) : nullptr;
  // `file` is a reference of its own, so the dialog can go before the reading starts.
  g_object_unref(dialog);
  JSCContext* context = job->reply.context;
  if (!file) return job->reply.give(jsc_value_new_null(context));
  GError* error = nullptr;
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME,
                                      G_FILE_QUERY_INFO_NONE, nullptr, &error);
  gchar* bytes = nullptr;
  gsize length = 0;
  // The 0 for a failed query never reaches the page: `error` is set then, and the reply fails.
  const auto size = info ? static_cast<std::size_t>(g_file_info_get_size(info)) : 0;
  // Skipping the load leaves `error` null, so a file of 30 MB still gets an answer with its name
  // and size, and "" as text.
  if (info && size <= kMaxText) g_file_load_contents(file, nullptr, &bytes, &length, nullptr, &error);
  if (error) {
    job->reply.fail(error->message);
    g_error_free(error);
  } else {
    job->dialogs->remember_folder_of(file);
    JSCValue* answer = jsc_value_new_object(context, nullptr, nullptr);
    set_property(answer, "name", jsc_value_new_string(context, g_file_info_get_display_name(info)));
    set_property(answer, "size", jsc_value_new_number(context, static_cast<double>(size)));
    // Bytes that are not UTF-8 become replacement characters. The result is a new string, so
    // `bytes` is still freed separately below.
    Text text(bytes ? g_utf8_make_valid(bytes, static_cast<gssize>(length)) : g_strdup(""));
    set_property(answer, "text", jsc_value_new_string(context, text.get()));
    job->reply.give(answer);
  }
  g_free(bytes);
  if (info) g_object_unref(info);
  g_object_unref(file);
}

void open(FileDialogs* dialogs, JSCValue* value, WebKitScriptMessageReply* reply) {
  GtkFileChooserNative* dialog = chooser(*dialogs, GTK_FILE_CHOOSER_ACTION_OPEN, text_property(value, "title"));
  add_filter(dialog, text_property(value, "filter"), text_property(value, "kind"));
  auto* job = new OpenJob{dialogs, {reply, value}};
  g_signal_connect(dialog, "response", G_CALLBACK(opened), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// TRUE tells WebKit the message is taken care of, though for a save or an open the reply comes
// later. A message that is no object has an empty op and is refused like an unknown one.
gboolean file_requested(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* dialogs = static_cast<FileDialogs*>(data);
  const std::string op = jsc_value_is_object(value) ? text_property(value, "op") : "";
  if (op == "save") {
    save(dialogs, value, reply);
  } else if (op == "open") {
    open(dialogs, value, reply);
  } else {
    webkit_script_message_reply_return_error_message(reply, "expected a save or an open");
  }
  return TRUE;
}

// --- the document's file inputs -----------------------------------------------------

struct ChooseJob {
  FileDialogs* dialogs;
  WebKitFileChooserRequest* request;
};

// Answers the request exactly once, with the chosen files or with a cancel, then releases the
// references held since run_file_chooser.
void chosen(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<ChooseJob> job(static_cast<ChooseJob*>(data));
  GSList* names = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)) : nullptr;
  if (names) {
    std::vector<const gchar*> list;
    for (GSList* l = names; l; l = l->next) list.push_back(static_cast<const gchar*>(l->data));
    // WebKit reads the array up to a null entry.
    list.push_back(nullptr);
    webkit_file_chooser_request_select_files(job->request, list.data());
    GFile* first = g_file_new_for_path(list.front());
    job->dialogs->remember_folder_of(first);
    g_object_unref(first);
    // `list` only borrows these strings, so they are freed after its last use.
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
  // The extra reference keeps the request valid after this handler returns; chosen() releases it.
  auto* job = new ChooseJob{dialogs, WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request))};
  g_signal_connect(dialog, "response", G_CALLBACK(chosen), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  // TRUE keeps WebKit from showing its own chooser as well.
  return TRUE;
}

}  // namespace

// A folder file that cannot be read, as on a first run, leaves last_folder_ empty, and
// start_folder() falls back.
FileDialogs::FileDialogs(std::string folder_file, std::function<GtkWindow*()> parent)
    : folder_file_(std::move(folder_file)), parent_(std::move(parent)) {
  gchar* kept = nullptr;
  if (g_file_get_contents(folder_file_.c_str(), &kept, nullptr, nullptr)) {
    last_folder_ = kept;
    g_free(kept);
  }
}

// The signal's detail limits file_requested to messages for this handler name. Both connections
// carry `this` without owning it.
void FileDialogs::attach(WebKitWebView* view) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kFilesHandler, nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + kFilesHandler;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(file_requested), this);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(run_file_chooser), this);
}

// The folder used last while it still exists; else the documents folder, else home.
std::string FileDialogs::start_folder() const {
  // Tested at each use, since the folder may have been removed or unmounted since it was
  // remembered.
  if (!last_folder_.empty() && g_file_test(last_folder_.c_str(), G_FILE_TEST_IS_DIR)) return last_folder_;
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  // GLib gives null when no documents folder is configured.
  if (documents && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
  return g_get_home_dir();
}

// Called after each successful choice; the folder is written out at once, so it survives however
// the program ends.
void FileDialogs::remember_folder_of(GFile* file) {
  GFile* folder = g_file_get_parent(file);
  if (!folder) return;
  Text path(g_file_get_path(folder));
  g_object_unref(folder);
  // A folder without a local path cannot be kept as text, and an unchanged one needs no write.
  if (!path || last_folder_ == path.get()) return;
  last_folder_ = path.get();
  Text dir(g_path_get_dirname(folder_file_.c_str()));
  g_mkdir_with_parents(dir.get(), 0700);
  // A failed write is ignored: the folder then holds for this run only.
  g_file_set_contents(folder_file_.c_str(), last_folder_.c_str(), -1, nullptr);
}

}  // namespace kavo
