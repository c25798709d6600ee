// The one Beast translation unit of the loopback HTTP server layer.

#include "net/http_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include "net/http_stream.hpp"

namespace quorvane::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using boost::system::error_code;

constexpr auto use_nothrow = asio::as_tuple(asio::use_awaitable);

namespace {

// One descriptor held back for the moment the process runs out: given up, it lets the listener take a pending
// connection only to close it. Used by the serving task alone.
class SpareDescriptor {
 public:
  SpareDescriptor() { take(); }
  ~SpareDescriptor() { release(); }
  SpareDescriptor(const SpareDescriptor&) = delete;
  SpareDescriptor& operator=(const SpareDescriptor&) = delete;

  void take() {
    if (fd_ < 0) fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace

struct HttpServer::Impl {
  Impl(tcp::acceptor a, HttpServerLimits l) : acceptor(std::move(a)), limits(l) {}

  tcp::acceptor acceptor;
  SpareDescriptor spare;
  const HttpServerLimits limits;
  std::uint16_t port = 0;
  std::shared_ptr<std::atomic<std::size_t>> open_count = std::make_shared<std::atomic<std::size_t>>(0);
  std::mutex mutex;
  std::optional<asio::any_io_executor> serving_on;  // the serving task's executor, once it runs
  bool closed = false;                              // guarded by mutex
};

namespace {

Result<tcp::acceptor> bind_loopback(const asio::any_io_executor& executor, std::uint16_t port) {
  tcp::acceptor acceptor(executor);
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  // Shedding takes pending connections with plain accept calls, which must never wait.
  if (!ec) acceptor.non_blocking(true, ec);
  if (ec) return fail(ec.message());
  return acceptor;
}

// Counts one open connection for as long as it lives.
class ConnectionSlot {
 public:
  explicit ConnectionSlot(std::shared_ptr<std::atomic<std::size_t>> count) : count_(std::move(count)) {}
  ~ConnectionSlot() { count_->fetch_sub(1); }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

 private:
  std::shared_ptr<std::atomic<std::size_t>> count_;
};

// The server's own answer to a request it could not read; none when the peer went away or stayed silent.
std::optional<HttpResponseMessage> refusal_for(const error_code& ec, const std::vector<Field>& own_fields) {
  auto refusal = [&own_fields](http::status status, std::string_view text) {
    HttpResponseMessage res(status, 11);
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    for (const auto& field : own_fields) res.insert(field.name, field.value);
    res.body() = std::string(text);
    res.keep_alive(false);
    return res;
  };
  if (ec == http::error::body_limit)
    return refusal(http::status::payload_too_large, "Request body too large");
  if (ec == http::error::header_limit)
    return refusal(http::status::request_header_fields_too_large, "Request header fields too large");
  const error_code http_family = http::error::end_of_stream;
  if (ec.category() == http_family.category() && ec != http::error::end_of_stream &&
      ec != http::error::partial_message) {
    return refusal(http::status::bad_request, "Bad request");
  }
  return std::nullopt;
}

asio::awaitable<void> run_session(tcp::socket socket, HttpServerLimits limits,
                                  std::shared_ptr<const HttpHandler> handler,
                                  std::shared_ptr<std::atomic<std::size_t>> count) {
  ConnectionSlot slot(std::move(count));
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(limits.header_limit));
    parser.body_limit(limits.body_limit);
    stream.expires_after(limits.request_timeout);
    auto [ec, n] = co_await http::async_read(stream, buffer, parser, use_nothrow);
    (void)n;
    if (ec) {
      // The peer left, took too long, or sent what is not a request we take.
      std::optional<HttpResponseMessage> refusal;
      if (limits.answer_unreadable) refusal = refusal_for(ec, limits.own_answer_fields);
      if (refusal) {
        refusal->prepare_payload();
        stream.expires_after(limits.write_timeout);
        (void)co_await http::async_write(stream, *refusal, use_nothrow);
      }
      break;
    }
    HttpRequestMessage req = parser.release();
    stream.expires_never();
    const AfterRequest after = co_await (*handler)(stream, req);
    if (after == AfterRequest::taken) co_return;
    if (after == AfterRequest::close || !req.keep_alive()) break;
  }
  error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream.close();
}

bool is_out_of_descriptors(const error_code& ec) {
  return ec == asio::error::no_descriptors || ec == error_code(ENFILE, boost::system::system_category());
}

bool is_resource_shortage(const error_code& ec) {
  return ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
}

// The process is out of descriptors, so every accept fails at once while the connections that caused it
// wait in the backlog unanswered. The spare descriptor is given up for a moment to take each pending
// connection and close it, so that its peer learns at once that it was refused. Answers how many were shed.
std::size_t shed_pending(tcp::acceptor& acceptor, SpareDescriptor& spare) {
  constexpr std::size_t kAtOnce = 64;  // then back to the accept loop, so a steady flood cannot hold it here
  spare.release();
  std::size_t shed = 0;
  while (shed < kAtOnce) {
    const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      ++shed;
    } else if (errno != ECONNABORTED && errno != EINTR) {
      break;  // none left, or still out of descriptors
    }
  }
  spare.take();
  return shed;
}

// Whether, with the connection just taken, the process still has kDescriptorReserve descriptors free for
// everything else it does.
bool descriptors_to_spare() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return errno != EMFILE && errno != ENFILE;  // no /proc: the caps alone decide
  std::size_t open = 0;
  while (const dirent* entry = ::readdir(dir)) open += entry->d_name[0] != '.';
  ::closedir(dir);
  open -= 1;  // the listing's own
  return open < limit.rlim_cur && limit.rlim_cur - open >= kDescriptorReserve;
}

// A connection that went away before it was taken: nothing is wrong with the listener.
bool is_lost_connection(const error_code& ec) {
  return ec == asio::error::connection_aborted || ec == asio::error::connection_reset ||
         ec == asio::error::try_again || ec == asio::error::interrupted;
}

Request to_request(HttpRequestMessage& in) {
  Request out;
  out.method = std::string(in.method_string());
  out.target = std::string(in.target());
  for (const auto& field : in) {
    out.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  }
  out.body = std::move(in.body());
  return out;
}

HttpResponseMessage to_response(Reply&& reply, unsigned version, bool keep_alive) {
  HttpResponseMessage res{static_cast<http::status>(reply.status), version};
  for (auto& field : reply.headers) res.insert(field.name, field.value);
  res.body() = std::move(reply.body);
  res.keep_alive(keep_alive);
  return res;
}

// A plain handler on the stream: the request handed over as text, its reply written back.
HttpHandler stream_handler_for(ReplyHandler handler, HttpServerLimits limits) {
  return [handler = std::move(handler), limits](beast::tcp_stream& stream,
                                                HttpRequestMessage& req) -> asio::awaitable<AfterRequest> {
    bool keep_alive = req.keep_alive();
    Reply reply;
    try {
      reply = co_await handler(to_request(req));
    } catch (const std::exception&) {
      reply = Reply::text(500, "Internal server error");
      reply.headers.insert(reply.headers.end(), limits.own_answer_fields.begin(), limits.own_answer_fields.end());
      keep_alive = false;
    }
    const bool written = co_await write_response(
        stream, req, to_response(std::move(reply), req.version(), keep_alive), limits);
    co_return (written && keep_alive) ? AfterRequest::keep_alive : AfterRequest::close;
  };
}

}  // namespace

// What the stream-handler entry point needs of the server.
struct HttpServerAccess {
  static HttpServer::Impl& impl(HttpServer& server) { return *server.impl_; }
};

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpServer::~HttpServer() = default;

Result<std::shared_ptr<HttpServer>> HttpServer::bind(const asio::any_io_executor& executor,
                                                     std::uint16_t port, HttpServerLimits limits) {
  auto acceptor = bind_loopback(executor, port);
  if (!acceptor) return std::move(acceptor).take_error();
  const std::uint16_t bound = acceptor->local_endpoint().port();
  auto impl = std::make_unique<Impl>(std::move(*acceptor), limits);
  impl->port = bound;
  return std::shared_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

std::uint16_t HttpServer::port() const {
  return impl_->port;
}

const HttpServerLimits& HttpServer::limits() const {
  return impl_->limits;
}

std::size_t HttpServer::open_connections() const {
  return impl_->open_count->load();
}

asio::awaitable<std::string> HttpServer::serve(ReplyHandler handler) {
  co_return co_await serve_streams(*this, stream_handler_for(std::move(handler), impl_->limits));
}

void HttpServer::close() {
  std::lock_guard lock(impl_->mutex);
  impl_->closed = true;
  if (!impl_->serving_on) {
    error_code ignored;
    impl_->acceptor.close(ignored);
    return;
  }
  // The acceptor belongs to the serving task: closed there, never beside a pending accept on another thread.
  asio::post(*impl_->serving_on, [self = shared_from_this()] {
    error_code ignored;
    self->impl_->acceptor.close(ignored);
  });
}

asio::awaitable<std::string> serve_streams(HttpServer& server, HttpHandler handler) {
  auto keep = server.shared_from_this();
  auto& impl = HttpServerAccess::impl(server);
  auto executor = co_await asio::this_coro::executor;
  {
    std::lock_guard lock(impl.mutex);
    if (impl.closed) co_return std::string();
    impl.serving_on = executor;
  }
  auto shared_handler = std::make_shared<const HttpHandler>(std::move(handler));
  tcp::acceptor& acceptor = impl.acceptor;
  const HttpServerLimits& limits = impl.limits;
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(use_nothrow);
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return std::string();
    if (ec && is_lost_connection(ec)) continue;
    if (ec && is_out_of_descriptors(ec) && shed_pending(acceptor, impl.spare) > 0) continue;
    if (ec) {
      if (!is_out_of_descriptors(ec) && !is_resource_shortage(ec)) co_return ec.message();
      // Nothing could be taken: wait a little rather than fail the same accept again at once.
      asio::steady_timer pause(executor, std::chrono::milliseconds(100));
      co_await pause.async_wait(use_nothrow);
      continue;
    }
    // Beyond the cap, or where it would leave the process short of descriptors, a connection is closed at
    // once.
    if (impl.open_count->fetch_add(1) >= limits.max_connections || !descriptors_to_spare()) {
      impl.open_count->fetch_sub(1);
      error_code ignored;
      socket.close(ignored);
      continue;
    }
    auto strand = asio::make_strand(acceptor.get_executor());
    asio::co_spawn(strand, run_session(std::move(socket), limits, shared_handler, impl.open_count),
                   asio::detached);
  }
}

HttpResponseMessage text_response(const HttpRequestMessage& req, unsigned status, std::string_view body,
                                  std::string_view content_type) {
  HttpResponseMessage res(static_cast<http::status>(status), req.version());
  res.set(http::field::content_type, content_type);
  res.body() = std::string(body);
  res.keep_alive(req.keep_alive());
  return res;
}

HttpResponseMessage empty_response(const HttpRequestMessage& req, unsigned status) {
  HttpResponseMessage res(static_cast<http::status>(status), req.version());
  res.keep_alive(req.keep_alive());
  return res;
}

namespace {

// The header of `res` as an answer without a body, stating `length` as its Content-Length.
http::response<http::empty_body> header_only(const HttpResponseMessage& res, std::uint64_t length) {
  http::response<http::empty_body> head(res.base());
  head.content_length(length);
  return head;
}

}  // namespace

asio::awaitable<bool> write_response(beast::tcp_stream& stream, const HttpRequestMessage& req,
                                     HttpResponseMessage res, const HttpServerLimits& limits) {
  res.prepare_payload();
  stream.expires_after(limits.write_timeout);
  error_code ec;
  if (req.method() == http::verb::head) {
    auto head = header_only(res, res.body().size());
    http::response_serializer<http::empty_body> sr(head);
    std::tie(ec, std::ignore) = co_await http::async_write_header(stream, sr, use_nothrow);
  } else {
    std::tie(ec, std::ignore) = co_await http::async_write(stream, res, use_nothrow);
  }
  stream.expires_never();
  co_return !ec;
}

asio::awaitable<bool> write_streamed(beast::tcp_stream& stream, const HttpRequestMessage& req,
                                     HttpResponseMessage res, const ReadAt& read, std::uint64_t offset,
                                     std::uint64_t length, const HttpServerLimits& limits) {
  auto head = header_only(res, length);
  http::response_serializer<http::empty_body> sr(head);
  stream.expires_after(limits.write_timeout);
  auto [ec, n] = co_await http::async_write_header(stream, sr, use_nothrow);
  (void)n;
  if (ec) co_return false;
  if (req.method() == http::verb::head) {
    stream.expires_never();
    co_return true;
  }
  std::vector<char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(length, kFileChunk)));
  while (length > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length, chunk.size()));
    auto got = read(offset, chunk.data(), want);
    if (!got || *got == 0) co_return false;  // the file shrank or failed under us
    stream.expires_after(limits.write_timeout);
    auto [wec, written] = co_await asio::async_write(stream, asio::buffer(chunk.data(), *got), use_nothrow);
    (void)written;
    if (wec) co_return false;
    offset += *got;
    length -= *got;
  }
  stream.expires_never();
  co_return true;
}

bool is_cors_preflight(const HttpRequestMessage& req) {
  return req.method() == http::verb::options && req.find("Access-Control-Request-Method") != req.end();
}

HttpResponseMessage cors_preflight_response(const HttpRequestMessage& req) {
  HttpResponseMessage res = empty_response(req, 200);
  res.set(http::field::access_control_allow_origin, "*");
  res.set(http::field::access_control_allow_methods, "*");
  res.set(http::field::access_control_allow_headers, "*");
  res.set(http::field::vary, "origin, access-control-request-method, access-control-request-headers");
  return res;
}

void allow_any_origin(HttpResponseMessage& res) {
  res.set(http::field::access_control_allow_origin, "*");
}

}  // namespace quorvane::net
