/*
 * Serves scripted HTTP replies on a thread of its own and keeps the requests it has read for the
 * test to look at. Each accepted connection runs as a coroutine: serve reads a request, record
 * turns it into plain fields, and answer stores it and picks a reply by method and path. After a
 * normal reply the connection can be reused; a silent or misbehaving one takes it over and ends
 * it. The routes and the request list are shared with the test's thread under one mutex, which
 * waiting calls use together with arrived.
 */
#include "fakes/fake_http_server.hpp"

#include <algorithm>
#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace quorvane::testing {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// With repeated names the first one wins.
std::optional<std::string> find_field(const FakeFields& fields, std::string_view name, bool ignore_case) {
  for (const auto& [key, value] : fields) {
    if (ignore_case ? same_name(key, name) : key == name) return value;
  }
  return std::nullopt;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes a percent escape only with two hex digits after it: %2F gives 2 * 16 + 15 = 47, a slash,
// while %zz or a % at the very end is kept as it stands.
std::string form_decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
               hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits before decoding, so an escaped & or = stays part of its value. Empty pairs are skipped
// and a missing = gives an empty value: a=1&&b=x=y&c yields a with 1, b with x=y and c with
// nothing.
FakeFields parse_form(std::string_view text) {
  FakeFields fields;
  while (!text.empty()) {
    auto amp = text.find('&');
    auto pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    fields.emplace_back(form_decode(pair.substr(0, eq)),
                        eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1)));
  }
  return fields;
}

std::filesystem::path certs_dir() {
  return QUORVANE_TEST_CERTS_DIR;
}

RecordedRequest record(const http::request<http::string_body>& req) {
  RecordedRequest rec;
  rec.method = std::string(req.method_string());
  rec.target = std::string(req.target());
  auto mark = rec.target.find('?');
  rec.path = rec.target.substr(0, mark);
  if (mark != std::string::npos) rec.query = rec.target.substr(mark + 1);
  for (const auto& field : req)
    rec.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  rec.body = req.body();
  rec.query_fields = parse_form(rec.query);
  auto type = rec.header("Content-Type").value_or("");
  // Parameters such as charset are cut off before the comparison, along with spaces left in front
  // of the semicolon; form stays empty for other media types.
  auto media_type = std::string_view(type).substr(0, type.find(';'));
  while (!media_type.empty() && media_type.back() == ' ') media_type.remove_suffix(1);
  if (same_name(media_type, "application/x-www-form-urlencoded")) rec.form = parse_form(rec.body);
  return rec;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  return find_field(headers, name, true);
}
std::optional<std::string> RecordedRequest::form_value(std::string_view name) const {
  return find_field(form, name, false);
}
std::optional<std::string> RecordedRequest::query_value(std::string_view name) const {
  return find_field(query_fields, name, false);
}

FakeReply FakeReply::misbehaving(int status, FakeMisbehaviour how) {
  FakeReply reply;
  reply.status = status;
  reply.misbehaviour = how;
  return reply;
}
FakeReply FakeReply::json(int status, std::string body) {
  return FakeReply{status, {{"Content-Type", "application/json"}}, std::move(body)};
}
FakeReply FakeReply::text(int status, std::string body) {
  return FakeReply{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(body)};
}
FakeReply FakeReply::empty(int status) {
  return FakeReply{status, {}, {}};
}
FakeReply FakeReply::never_answer() {
  FakeReply reply;
  reply.silent = true;
  return reply;
}
// Works on rvalues only, for chaining onto a factory call. It returns a reference to that
// temporary, so the result has to be moved or copied within the same statement.
FakeReply&& FakeReply::with_header(std::string name, std::string value) && {
  headers.emplace_back(std::move(name), std::move(value));
  return std::move(*this);
}

std::string fake_test_ca_file() {
  return (certs_dir() / "test-ca.pem").string();
}

struct FakeHttpServer::Impl {
  // The queue is served first, then standing or handler, of which on() leaves just one set. After
  // once(A), once(B) and on(C) the replies are A, B, C, C.
  struct Route {
    std::deque<FakeReply> queued;
    std::optional<FakeReply> standing;
    FakeHandler handler;
  };

  Options options;
  asio::io_context io;
  asio::ssl::context ssl{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  std::thread thread;

  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::vector<RecordedRequest> requests;
  std::map<std::pair<std::string, std::string>, Route, std::less<>> routes;

  // Records the request and picks its reply; runs on the server's thread.
  FakeReply answer(const RecordedRequest& rec) {
    FakeHandler handler;
    {
      std::lock_guard lock(mutex);
      // Stored before the lookup, so the test also sees a request that has no route. The lookup
      // uses the path without its query.
      requests.push_back(rec);
      arrived.notify_all();
      auto it = routes.find(std::pair(rec.method, rec.path));
      if (it == routes.end())
        return FakeReply::text(404, "no reply scripted for " + rec.method + " " + rec.path);
      Route& route = it->second;
      if (!route.queued.empty()) {
        FakeReply reply = std::move(route.queued.front());
        route.queued.pop_front();
        return reply;
      }
      if (route.standing) return *route.standing;
      handler = route.handler;
    }
    // Runs after the lock is released, so the handler can call requests() or on() without a
    // deadlock; it is the copy taken above.
    if (handler) return handler(rec);
    return FakeReply::text(404, "no reply scripted for " + rec.method + " " + rec.path);
  }

  // Counts filler bytes whose write succeeded, not the head or the chunk framing. Atomic because
  // the test reads it while the server's thread adds to it.
  std::atomic<std::uint64_t> misbehaving_sent{0};

  // Holds the connection open without a word until the client hangs up.
  template <class Stream>
  static asio::awaitable<void> hold_open(Stream& stream) {
    // Whatever the client still sends is read and dropped; the read is needed to notice that it
    // hangs up, which sets ec and ends the loop.
    boost::system::error_code ec;
    char sink[1024];
    while (!ec) {
      co_await stream.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
    }
  }

  template <class Stream>
  asio::awaitable<void> misbehave(Stream& stream, const FakeReply& reply) {
    const FakeMisbehaviour& how = *reply.misbehaviour;
    // With announced set, the head promises that length whatever is really sent: 100 announced and
    // 10 sent leaves the body 90 bytes short. Otherwise the body is chunked.
    const bool chunked = !how.announced;
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Fake\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    head += chunked ? std::string("Transfer-Encoding: chunked\r\n")
                    : "Content-Length: " + std::to_string(*how.announced) + "\r\n";
    head += "Connection: close\r\n\r\n";
    boost::system::error_code ec;
    co_await asio::async_write(stream, asio::buffer(head), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;

    // A piece of 0 is raised to 1, since with empty pieces left would never fall, and a
    // zero-length chunk would end a chunked body.
    const std::string filler(std::max<std::size_t>(how.piece, 1), 'x');
    asio::steady_timer timer(co_await asio::this_coro::executor);
    std::uint64_t left = how.sent;
    // With piece 1000 and sent 2500 the writes carry 1000, 1000 and 500 bytes. For an endless body
    // the loop is left only when a write fails.
    while (how.endless || left > 0) {
      std::size_t n = how.endless ? filler.size()
                                  : static_cast<std::size_t>(std::min<std::uint64_t>(filler.size(), left));
      std::string out = filler.substr(0, n);
      if (chunked) {
        char size[32];
        // Chunk sizes are hexadecimal: 26 bytes are headed by 1a.
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        out = size + out + "\r\n";
      }
      co_await asio::async_write(stream, asio::buffer(out), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      misbehaving_sent += n;
      if (!how.endless) left -= n;
      if (how.pause.count() > 0) {
        timer.expires_after(how.pause);
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      }
    }
    // Leaves the connection open after the last piece; a chunked body then stays unfinished, as
    // its closing chunk is not sent.
    if (how.hold) {
      co_await hold_open(stream);
      co_return;
    }
    if (chunked) {
      co_await asio::async_write(stream, asio::buffer(std::string_view("0\r\n\r\n")),
                                 asio::redirect_error(asio::use_awaitable, ec));
    }
  }

  template <class Stream>
  asio::awaitable<void> serve(Stream& stream) {
    // Kept across requests, because a read may already bring in the start of the next one.
    boost::beast::flat_buffer buffer;
    for (;;) {
      http::request<http::string_body> req;
      boost::system::error_code ec;
      co_await http::async_read(stream, buffer, req, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      FakeReply reply = answer(record(req));
      // Both special cases use up the connection, so serve returns after them. silent is tested
      // first and wins if both are set.
      if (reply.silent) {
        co_await hold_open(stream);
        co_return;
      }
      if (reply.misbehaviour) {
        co_await misbehave(stream, reply);
        co_return;
      }
      http::response<http::string_body> res;
      res.version(req.version());
      res.result(static_cast<unsigned>(reply.status));
      for (const auto& [name, value] : reply.headers) res.insert(name, value);
      res.body() = std::move(reply.body);
      // Whether the connection persists is encoded according to the version set above, and
      // prepare_payload needs the final body to set Content-Length.
      res.keep_alive(req.keep_alive());
      res.prepare_payload();
      co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
      if (ec || !res.keep_alive()) co_return;
    }
  }

  // Takes the socket by value so that it lives in the coroutine's frame while serve works on a
  // reference. A failed TLS handshake leaves no recorded request.
  asio::awaitable<void> connection(tcp::socket socket) {
    if (!options.tls) {
      co_await serve(socket);
      co_return;
    }
    asio::ssl::stream<tcp::socket> stream(std::move(socket), ssl);
    boost::system::error_code ec;
    co_await stream.async_handshake(asio::ssl::stream_base::server,
                                    asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    co_await serve(stream);
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      asio::co_spawn(io, connection(std::move(socket)), asio::detached);
    }
  }
};

FakeHttpServer::FakeHttpServer() : FakeHttpServer(Options{}) {}

FakeHttpServer::FakeHttpServer(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  if (options.tls) {
    std::string name = options.certificate == FakeCertificate::localhost ? "localhost" : "other-name";
    impl_->ssl.use_certificate_chain_file((certs_dir() / (name + ".pem")).string());
    impl_->ssl.use_private_key_file((certs_dir() / (name + "-key.pem")).string(), asio::ssl::context::pem);
  }
  // Port 0 lets the system pick a free port. Listening starts before the thread, so url() is valid
  // and clients can connect once the constructor returns.
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

// The thread works on *impl_, so it has to be joined before impl_ is released. Without the stop,
// the pending accept would keep run() going and the join would not return.
FakeHttpServer::~FakeHttpServer() {
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t FakeHttpServer::port() const {
  return impl_->acceptor.local_endpoint().port();
}

std::string FakeHttpServer::url(std::string_view path_and_query) const {
  std::string out = impl_->options.tls ? "https://127.0.0.1:" : "http://127.0.0.1:";
  out += std::to_string(port());
  out += path_and_query;
  return out;
}

// Replaces a handler set earlier for the same route; replies queued by once() stay and still go
// first.
void FakeHttpServer::on(std::string method, std::string path, FakeReply reply) {
  std::lock_guard lock(impl_->mutex);
  auto& route = impl_->routes[std::pair(std::move(method), std::move(path))];
  route.standing = std::move(reply);
  route.handler = nullptr;
}

void FakeHttpServer::on(std::string method, std::string path, FakeHandler handler) {
  std::lock_guard lock(impl_->mutex);
  auto& route = impl_->routes[std::pair(std::move(method), std::move(path))];
  route.standing.reset();
  route.handler = std::move(handler);
}

void FakeHttpServer::once(std::string method, std::string path, FakeReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[std::pair(std::move(method), std::move(path))].queued.push_back(std::move(reply));
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::uint64_t FakeHttpServer::misbehaving_bytes_sent() const {
  return impl_->misbehaving_sent.load();
}

std::size_t FakeHttpServer::request_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests.size();
}

// Index 0 is the first request. The result is copied under the lock, since the vector may grow and
// move its elements afterwards. If too few requests arrive by the deadline, the result is nullopt.
std::optional<RecordedRequest> FakeHttpServer::wait_for_request(std::size_t index,
                                                                std::chrono::milliseconds deadline) const {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->arrived.wait_for(lock, deadline, [&] { return impl_->requests.size() > index; })) {
    return std::nullopt;
  }
  return impl_->requests[index];
}

}  // namespace quorvane::testing
