/*
 * Fetches pictures over HTTP for callers that ask by address, answering from the cache where it
 * can and running one job per address at a time. A job goes from fetch() through the proxy lookup
 * in start(), send(), head_arrived() and the chunk_read() loop to finish(), which stores the
 * outcome, answers those waiting and frees the job; a redirect goes back to start(). These steps
 * are callbacks on the main context that was the thread's default when the service was made, so
 * they share their state without locks. PictureThread supplies such a context on a thread of its
 * own and turns fetch() into a blocking call.
 */
#include "picture_fetch.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "network/heap_release.h"
#include "pictures/picture_cache.h"
#include "pictures/picture_rules.h"

namespace kavo {

namespace {

// Four connections in all, closed a few seconds after they fall idle: every live TLS
// connection holds a copy of the system's trust store.
constexpr int kMaxConnections = 4;
constexpr unsigned kIdleSeconds = 5;
constexpr unsigned kStallSeconds = 15;
constexpr unsigned kFetchSeconds = 30;
constexpr gsize kChunk = 64 * 1024;
// The heap a burst of fetches freed goes back soon after the last one; what the pool's
// connections held (a trust store each), once they have closed.
constexpr unsigned kReleaseMs = 1000;
// Connections close after 5 idle seconds, so this gives (5 + 2) * 1000 = 7000 ms: two seconds of
// margin before their memory is handed back.
constexpr unsigned kClosedReleaseMs = (kIdleSeconds + 2) * 1000;

std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

AppAnswer picture_answer(const KeptPicture& kept) {
  AppAnswer answer{200, "OK", kept.content_type, kept.body};
  answer.headers = &kPictureHeaders;
  return answer;
}

// A missing header reads as an empty string, which callers treat as absent.
std::string header(SoupMessage* message, const char* name) {
  const char* value = soup_message_headers_get_one(soup_message_get_response_headers(message), name);
  return value ? value : "";
}

}  // namespace

// Gives <user cache folder>/<app_id>/pictures; the path is only built here, not created.
std::string picture_cache_folder(const std::string& app_id) {
  gchar* path = g_build_filename(g_get_user_cache_dir(), app_id.c_str(), "pictures", nullptr);
  std::string folder = path;
  g_free(path);
  return folder;
}

using Done = std::function<void(const AppAnswer&)>;

struct Job;

// Member order matters: the session is built with resolver, and both heap timers with context, so
// these must be declared first.
struct PictureService::Impl {
  explicit Impl(const PictureOptions& options);
  ~Impl();
  void fetch(const std::string& address, Done done);
  void start(Job* job);
  void send(Job* job);
  void finish(Job* job, std::optional<KeptPicture> outcome);

  PictureCache cache;
  GMainContext* context;
  GProxyResolver* resolver;
  SoupSession* session;
  bool test_proxy;
  std::map<std::string, std::vector<Done>> waiting;  // address -> the page's requests; in flight while listed
  HeapRelease heap, closed_heap;
};

// One fetch across all its redirects. No owner holds it between steps: the pending callback
// carries the raw pointer until finish() deletes it, so nothing may touch a job after passing it
// to finish().
struct Job {
  PictureService::Impl* service;
  std::string address;  // as the page asked: the cache key
  std::string current;  // after redirects
  int redirects = 0;
  std::optional<KeptPicture> stale;  // asked again in the background
  bool direct = true;                // no proxy resolves the name: the connection's address is checked
  bool refused = false;              // an answer that is remembered as no picture
  GCancellable* cancel = g_cancellable_new();
  SoupMessage* message = nullptr;
  GInputStream* stream = nullptr;
  GSource* deadline = nullptr;
  std::string content_type;
  std::string body;

  ~Job() {
    // The job holds its own reference to the timer, so the pointer is valid even after the timer
    // has fired. Destroying the source here keeps a late timeout from reaching a freed job.
    if (deadline) {
      g_source_destroy(deadline);
      g_source_unref(deadline);
    }
    if (stream) g_object_unref(stream);
    if (message) g_object_unref(message);
    g_object_unref(cancel);
  }
  // The flag is set before cancelling because the pending operation then fails like one stopped by
  // the deadline; refused tells the two apart, and only a refusal is kept in the cache.
  void refuse() {
    refused = true;
    g_cancellable_cancel(cancel);
  }
  KeptPicture refusal() const {
    KeptPicture kept;
    kept.address = address;
    kept.refused = true;
    kept.stored_at = now_seconds();
    return kept;
  }
};

namespace {

// Only cancels: the operation in progress then fails and its own callback ends the job, so
// finish() is still reached once.
gboolean deadline_passed(gpointer data) {
  g_cancellable_cancel(static_cast<Job*>(data)->cancel);
  return G_SOURCE_REMOVE;
}

// Without a proxy the name is resolved here: the address actually connected to must not be
// one of the user's own machine or network, checked before any byte of the request goes out.
void network_event(SoupMessage*, GSocketClientEvent event, GIOStream* connection, gpointer data) {
  auto* job = static_cast<Job*>(data);
  // Behind a proxy the connection's remote address is the proxy's own, which may well be local, so
  // it is not checked.
  if (event != G_SOCKET_CLIENT_CONNECTED || !job->direct) return;
  if (!G_IS_SOCKET_CONNECTION(connection)) return job->refuse();
  GSocketAddress* remote = g_socket_connection_get_remote_address(G_SOCKET_CONNECTION(connection), nullptr);
  // Fails closed: a connection with no known remote address, or one that is not an IP address, is
  // refused too.
  bool refused = !remote || !G_IS_INET_SOCKET_ADDRESS(remote);
  if (!refused) {
    gchar* text = g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote)));
    refused = address_refused(text);
    g_free(text);
  }
  if (remote) g_object_unref(remote);
  if (refused) job->refuse();
}

// Only with the tests' proxy, which answers https with a certificate of its own.
gboolean accept_test_certificate(SoupMessage*, GTlsCertificate*, GTlsCertificateFlags, gpointer) { return TRUE; }

void read_more(Job* job);

void chunk_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<Job*>(data);
  GError* error = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (!chunk) {
    g_error_free(error);
    // A broken read or the deadline gives no outcome, so the cache stays as it was and a later
    // request may try again.
    return job->service->finish(job, job->refused ? std::optional<KeptPicture>(job->refusal()) : std::nullopt);
  }
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
  // A chunk of zero bytes is the end of the body. The declared type alone is not enough: the
  // complete body is checked with it before anything is stored.
  if (size == 0) {
    g_bytes_unref(chunk);
    if (!looks_like_picture(job->content_type, job->body)) return job->service->finish(job, job->refusal());
    KeptPicture kept;
    kept.address = job->address;
    kept.content_type = job->content_type;
    kept.etag = header(job->message, "ETag");
    kept.last_modified = header(job->message, "Last-Modified");
    kept.stored_at = now_seconds();
    kept.fresh_for = fresh_seconds(header(job->message, "Cache-Control"));
    kept.body = std::move(job->body);
    return job->service->finish(job, std::move(kept));
  }
  // Checked before appending, so body never grows past kPictureMaxBytes; a picture of exactly that
  // size still passes. This also covers answers that declare no length.
  if (job->body.size() + size > kPictureMaxBytes) {
    g_bytes_unref(chunk);
    return job->service->finish(job, job->refusal());
  }
  job->body.append(bytes, size);
  g_bytes_unref(chunk);
  read_more(job);
}

void read_more(Job* job) {
  g_input_stream_read_bytes_async(job->stream, kChunk, G_PRIORITY_LOW, job->cancel, chunk_read, job);
}

bool is_redirect(guint status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void head_arrived(GObject* source, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<Job*>(data);
  GError* error = nullptr;
  job->stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
  if (!job->stream) {
    g_error_free(error);
    return job->service->finish(job, job->refused ? std::optional<KeptPicture>(job->refusal()) : std::nullopt);
  }
  const guint status = soup_message_get_status(job->message);
  if (is_redirect(status)) {
    const std::string location = header(job->message, "Location");
    GError* bad = nullptr;
    gchar* next = location.empty() ? nullptr : g_uri_resolve_relative(job->current.c_str(), location.c_str(), G_URI_FLAGS_NONE, &bad);
    if (bad) g_error_free(bad);
    // The count goes up before the comparison, so exactly kPictureMaxRedirects redirects are
    // followed and the next one is refused. Each target must pass picture_address() just as the
    // first address did.
    const bool allowed = next && ++job->redirects <= kPictureMaxRedirects && picture_address(next);
    if (!allowed) {
      g_free(next);
      return job->service->finish(job, job->refusal());
    }
    job->current = next;
    g_free(next);
    // send() makes a new message and head_arrived() a new stream for the next address, so the old
    // ones are released first. The deadline and the cancellable stay: all redirects together share
    // the 30 seconds.
    g_clear_object(&job->stream);
    g_clear_object(&job->message);
    return job->service->start(job);
  }
  // Not modified: the stored body and validators are used again, and only the storing time and the
  // freshness are renewed.
  if (status == 304 && job->stale) {
    KeptPicture kept = *job->stale;
    kept.stored_at = now_seconds();
    kept.fresh_for = fresh_seconds(header(job->message, "Cache-Control"));
    return job->service->finish(job, std::move(kept));
  }
  // A 304 without a stale copy also ends here. status_remembered() decides whether the failure is
  // stored as a refusal or left open for another try.
  if (status < 200 || status > 299)
    return job->service->finish(job, status_remembered(static_cast<int>(status)) ? std::optional<KeptPicture>(job->refusal())
                                                                                 : std::nullopt);
  job->content_type = header(job->message, "Content-Type");
  SoupMessageHeaders* headers = soup_message_get_response_headers(job->message);
  // Spares the download when the declared length is already too large; a body without one is
  // measured as it arrives.
  const bool too_long = soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
                        soup_message_headers_get_content_length(headers) > static_cast<goffset>(kPictureMaxBytes);
  if (!is_picture_type(job->content_type) || too_long) return job->service->finish(job, job->refusal());
  read_more(job);
}

void proxy_found(GObject* source, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<Job*>(data);
  gchar** proxies = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(source), result, nullptr);
  // A failed lookup counts as direct, so the address check stays on. If the deadline cancelled the
  // lookup, send() still runs, and its request fails at once on the cancelled cancellable.
  job->direct = !proxies || !proxies[0] || g_strcmp0(proxies[0], "direct://") == 0;
  g_strfreev(proxies);
  job->service->send(job);
}

}  // namespace

PictureService::Impl::Impl(const PictureOptions& options)
    : cache(options.cache_folder),
      context(g_main_context_ref_thread_default()),
      resolver(options.proxy.empty() ? G_PROXY_RESOLVER(g_object_ref(g_proxy_resolver_get_default()))
                                     : g_simple_proxy_resolver_new(options.proxy.c_str(), nullptr)),
      session(soup_session_new_with_options("max-conns", kMaxConnections, "max-conns-per-host", kMaxConnections,
                                            "idle-timeout", kIdleSeconds, "timeout", kStallSeconds,
                                            "proxy-resolver", resolver, "user-agent", "Kavo", nullptr)),
      test_proxy(!options.proxy.empty()),
      heap(context, kReleaseMs, release_freed_heap),
      closed_heap(context, kClosedReleaseMs, release_freed_heap) {}

// The two heap timers are destroyed after this body and still need the context to cancel; each
// holds its own reference, so dropping this one first is fine.
PictureService::Impl::~Impl() {
  g_object_unref(session);
  g_object_unref(resolver);
  g_main_context_unref(context);
}

void PictureService::Impl::fetch(const std::string& address, Done done) {
  if (!picture_address(address)) return done(picture_refusal());
  std::optional<KeptPicture> kept = cache.find(address);
  const KeptUse use = kept ? kept_use({kept->refused, kept->stored_at, kept->fresh_for}, now_seconds()) : KeptUse::Fetch;
  // A stale picture is answered at once and refreshed in the background. That caller is not added
  // to the list below, so its callback runs only once.
  if (use != KeptUse::Fetch) done(kept->refused ? picture_refusal() : picture_answer(*kept));
  if (use == KeptUse::Fresh) return;
  const bool in_flight = waiting.count(address) > 0;
  // Creates the entry even when nobody waits, as in a background refresh: its presence marks the
  // address as in flight, so later requests join or return instead of starting a second job.
  auto& list = waiting[address];
  if (use == KeptUse::Fetch) list.push_back(std::move(done));
  if (in_flight) return;
  auto* job = new Job{this, address, address};
  if (use == KeptUse::Revalidate) job->stale = std::move(kept);
  job->deadline = g_timeout_source_new_seconds(kFetchSeconds);
  g_source_set_callback(job->deadline, deadline_passed, job, nullptr);
  g_source_attach(job->deadline, context);
  start(job);
}

// The lookup is repeated for each redirect, since another address may need another proxy or none.
void PictureService::Impl::start(Job* job) {
  g_proxy_resolver_lookup_async(resolver, job->current.c_str(), job->cancel, proxy_found, job);
}

void PictureService::Impl::send(Job* job) {
  job->message = soup_message_new("GET", job->current.c_str());
  // No message is made for an address that cannot be parsed; that is stored as a refusal.
  if (!job->message) return finish(job, job->refusal());
  // Redirects are handled in head_arrived(), so that each new address is checked before it is
  // contacted.
  soup_message_add_flags(job->message, SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* request = soup_message_get_request_headers(job->message);
  soup_message_headers_append(request, "Accept", "image/*");
  // The validators of the stale copy let the server answer 304 without sending the body again.
  if (job->stale && !job->stale->etag.empty())
    soup_message_headers_append(request, "If-None-Match", job->stale->etag.c_str());
  if (job->stale && !job->stale->last_modified.empty())
    soup_message_headers_append(request, "If-Modified-Since", job->stale->last_modified.c_str());
  g_signal_connect(job->message, "network-event", G_CALLBACK(network_event), job);
  if (test_proxy) g_signal_connect(job->message, "accept-certificate", G_CALLBACK(accept_test_certificate), nullptr);
  soup_session_send_async(session, job->message, G_PRIORITY_LOW, job->cancel, head_arrived, job);
}

// outcome: the picture or the refusal to keep; nothing when the fetch failed for now.
void PictureService::Impl::finish(Job* job, std::optional<KeptPicture> outcome) {
  std::unique_ptr<Job> done(job);
  if (outcome) cache.keep(*outcome);  // a cache that cannot be written still answers
  auto found = waiting.find(job->address);
  if (found == waiting.end()) return;
  // The callbacks are moved out and the entry erased before any of them runs, so one that asks for
  // the same address again starts a new job instead of joining a finished one.
  std::vector<Done> answers = std::move(found->second);
  waiting.erase(found);
  const AppAnswer answer = outcome && !outcome->refused ? picture_answer(*outcome) : picture_refusal();
  for (auto& answer_one : answers) answer_one(answer);
  // Only when no fetch is left do both timers start, or start over: one fires after 1 second for
  // the fetches' own buffers, the other after 7 for the closed connections. A callback above may
  // have begun a new fetch, so this is checked after them.
  if (!waiting.empty()) return;
  heap.after_work();
  closed_heap.after_work();
}

PictureService::PictureService(const PictureOptions& options) : impl_(std::make_unique<Impl>(options)) {}
PictureService::~PictureService() = default;

void PictureService::fetch(const std::string& address, Done done) { impl_->fetch(address, std::move(done)); }

// --- a thread of its own -------------------------------------------------------------------

struct PictureThread::Impl {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::unique_ptr<PictureService> service;
  std::thread thread;
};

// The service is made on the new thread, after the context became that thread's default, because
// it takes its context from there. The constructor waits for it, so fetch() can read service
// without a lock.
PictureThread::PictureThread(const PictureOptions& options) : impl_(std::make_unique<Impl>()) {
  std::mutex mutex;
  std::condition_variable made;
  bool ready = false;
  impl_->thread = std::thread([&, impl = impl_.get()] {
    g_main_context_push_thread_default(impl->context);
    impl->service = std::make_unique<PictureService>(options);
    {
      std::lock_guard<std::mutex> lock(mutex);
      ready = true;
    }
    made.notify_one();
    g_main_loop_run(impl->loop);
    impl->service.reset();
    g_main_context_pop_thread_default(impl->context);
  });
  std::unique_lock<std::mutex> lock(mutex);
  made.wait(lock, [&] { return ready; });
}

// Once the loop ends, the thread destroys the service itself while its context is still the
// default. Loop and context are released only after the join, as the thread uses both until then.
PictureThread::~PictureThread() {
  g_main_loop_quit(impl_->loop);
  impl_->thread.join();
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->context);
}

namespace {

// Lives on the stack of the blocked caller and is shared with the picture thread until the answer
// is set.
struct Waiting {
  PictureService* service;
  std::string address;
  std::mutex mutex;
  std::condition_variable done;
  std::optional<AppAnswer> answer;
};

gboolean fetch_on_thread(gpointer data) {
  auto* waiting = static_cast<Waiting*>(data);
  waiting->service->fetch(waiting->address, [waiting](const AppAnswer& answer) {
    // Notifying while the lock is held keeps the caller from returning, and so from destroying
    // this object, before the callback has finished with it.
    std::lock_guard<std::mutex> lock(waiting->mutex);
    waiting->answer = answer;
    waiting->done.notify_one();
  });
  return G_SOURCE_REMOVE;
}

}  // namespace

// Blocks until the picture or a refusal is there. It must not be called on the picture thread
// itself: waiting there would stop the loop that has to bring the answer.
AppAnswer PictureThread::fetch(const std::string& address) {
  Waiting waiting{impl_->service.get(), address, {}, {}, {}};
  g_main_context_invoke(impl_->context, fetch_on_thread, &waiting);
  std::unique_lock<std::mutex> lock(waiting.mutex);
  // The condition is tested first, so an answer that came from the cache before the wait began is
  // not missed.
  waiting.done.wait(lock, [&] { return waiting.answer.has_value(); });
  return *waiting.answer;
}

}  // namespace kavo
