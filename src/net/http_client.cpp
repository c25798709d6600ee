#include "net/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "util/text.hpp"

namespace quorvane {

namespace {

// libcurl's global set-up is not thread-safe; a function-local static runs it exactly once, whichever thread
// sends the first request. It is never torn down: transfers may still run at exit.
void ensure_curl_initialised() {
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)code;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool has_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const HttpHeader& h) { return eq_ignore_ascii_case(h.name, name); });
}

std::string body_too_large(std::size_t limit) {
  return "response body larger than " + std::to_string(limit) + " bytes";
}

// One request from set-up to its outcome. libcurl calls its callbacks on the transfer thread only.
class Transfer {
 public:
  Transfer(HttpRequest request, HttpDone done) : request_(std::move(request)), done_(std::move(done)) {}

  CURL* easy() const { return easy_.get(); }

  // Builds the libcurl handle; false (with done already told) when that fails.
  bool prepare(const CurlHttpClient::Options& options);

  // The transfer ended with `code`: tells done the outcome.
  void finish(CURLcode code);
  void fail_now(std::string text) { deliver(fail(std::move(text))); }

 private:
  static size_t on_header(char* data, size_t size, size_t count, void* user);
  static size_t on_body(char* data, size_t size, size_t count, void* user);
  size_t header_line(std::string_view line);
  size_t body_bytes(const char* data, size_t size);

  void deliver(Result<HttpResponse> outcome) {
    HttpDone done = std::move(done_);
    try {
      if (done) done(std::move(outcome));
    } catch (...) {
      // done must not throw; the transfer thread goes on serving the others.
    }
  }

  HttpRequest request_;
  HttpDone done_;
  std::unique_ptr<CURL, EasyDeleter> easy_;
  std::unique_ptr<curl_slist, SlistDeleter> header_list_;
  std::string body_text_;
  char error_buffer_[CURL_ERROR_SIZE] = {};
  HttpResponse response_;

  // The head of the final reply (not an interim 1xx, not a redirect that is followed) is complete.
  bool head_final_ = false;
  // The most body bytes taken from the final reply.
  std::size_t limit_ = 0;
  // The body was abandoned on purpose: a failure status whose body is not wanted / a body over the limit.
  bool skip_body_ = false;
  bool over_limit_ = false;
};

size_t Transfer::on_header(char* data, size_t size, size_t count, void* user) {
  return static_cast<Transfer*>(user)->header_line(std::string_view(data, size * count));
}

size_t Transfer::on_body(char* data, size_t size, size_t count, void* user) {
  return static_cast<Transfer*>(user)->body_bytes(data, size * count);
}

// Called once per header line of every reply on the connection, interim ones included; a status line starts
// a new reply, so only the last reply's fields remain. The empty line that ends a head is where the status
// is looked at, before a byte of the body is taken.
size_t Transfer::header_line(std::string_view line) {
  const size_t taken = line.size();
  try {
    if (line.starts_with("HTTP/")) {
      response_.headers.clear();
      head_final_ = false;
    } else if (line == "\r\n" || line == "\n") {
      long status = 0;
      curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
      bool interim = status < 200;
      bool followed = status >= 300 && status <= 399 && has_header(response_.headers, "Location");
      if (interim || followed) return taken;
      head_final_ = true;
      response_.status = static_cast<int>(status);
      limit_ = request_.max_body_bytes;
      if (status >= 400 && status <= 599) {
        if (request_.max_failure_body_bytes == 0) {
          skip_body_ = true;
          return 0;  // ends the transfer here
        }
        limit_ = std::min(limit_, request_.max_failure_body_bytes);
      }
      curl_off_t announced = -1;
      curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      if (announced > 0 && static_cast<std::uint64_t>(announced) > limit_) {
        over_limit_ = true;
        return 0;
      }
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      auto value = line.substr(colon + 1);
      auto first = value.find_first_not_of(" \t");
      auto last = value.find_last_not_of(" \t\r\n");
      response_.headers.push_back(
          {std::string(line.substr(0, colon)), first == std::string_view::npos
                                                   ? std::string()
                                                   : std::string(value.substr(first, last - first + 1))});
    }
    return taken;
  } catch (...) {
    return 0;
  }
}

size_t Transfer::body_bytes(const char* data, size_t size) {
  if (!head_final_) return size;  // not the final reply's body: libcurl discards it anyway
  if (size > limit_ - response_.body.size()) {
    over_limit_ = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  try {
    response_.body.append(data, size);
    return size;
  } catch (...) {
    return 0;
  }
}

bool Transfer::prepare(const CurlHttpClient::Options& options) {
  ensure_curl_initialised();
  easy_.reset(curl_easy_init());
  if (!easy_) {
    fail_now(curl_easy_strerror(CURLE_FAILED_INIT));
    return false;
  }
  CURL* h = easy_.get();

  std::string_view content_type;
  if (const auto* form = std::get_if<FormBody>(&request_.body)) {
    body_text_ = form_urlencode(form->fields);
    content_type = "application/x-www-form-urlencoded";
  } else if (const auto* json = std::get_if<JsonBody>(&request_.body)) {
    body_text_ = json->text;
    content_type = "application/json";
  }
  bool has_body = !std::holds_alternative<std::monostate>(request_.body);

  auto add_line = [this](const std::string& line) {
    curl_slist* grown = curl_slist_append(header_list_.get(), line.c_str());
    if (grown) {
      (void)header_list_.release();
      header_list_.reset(grown);
    }
    return grown != nullptr;
  };
  bool headers_ok = true;
  for (const auto& field : request_.headers) {
    // "Name;" is libcurl's spelling of a header sent with an empty value.
    headers_ok &= add_line(field.value.empty() ? field.name + ";" : field.name + ": " + field.value);
  }
  if (!has_header(request_.headers, "Content-Type")) {
    // A POST without a body would otherwise go out labelled as a form.
    headers_ok &=
        add_line(has_body ? "Content-Type: " + std::string(content_type) : std::string("Content-Type:"));
  }
  // No "Expect: 100-continue" round trip before larger bodies.
  headers_ok &= add_line("Expect:");
  if (!headers_ok) {
    fail_now(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    return false;
  }

  std::chrono::milliseconds deadline = request_.deadline;
  if (options.deadline_limit) deadline = std::min(deadline, *options.deadline_limit);
  deadline = std::max(deadline, std::chrono::milliseconds(1));  // 0 would mean no limit to libcurl

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer_);
  curl_easy_setopt(h, CURLOPT_URL, request_.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Like the usual client defaults: follow up to ten redirects. curl drops the
  // Authorization header when a redirect leads to another host.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // A redirect never downgrades an https request to plain http.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR,
                   request_.url.starts_with("https://") ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file->c_str());
  // A proxy's answer to CONNECT is not the reply.
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline.count()));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(std::max<long long>(1, options.idle_timeout.count())));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list_.get());
  if (request_.method == HttpMethod::post) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
  } else if (request_.method == HttpMethod::del) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE");
  } else if (has_body) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
  }
  if (request_.method == HttpMethod::post || has_body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_text_.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body_text_.c_str());
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
  return true;
}

void Transfer::finish(CURLcode code) {
  if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    response_.status = static_cast<int>(status);
    deliver(std::move(response_));
    return;
  }
  std::string text = error_buffer_[0] != '\0' ? std::string(error_buffer_) : curl_easy_strerror(code);
  if (!head_final_) {
    deliver(fail(std::move(text)));
    return;
  }
  // The head arrived; only the body is missing.
  response_.body.clear();
  if (over_limit_) {
    response_.body_error = body_too_large(limit_);
  } else if (!skip_body_) {
    response_.body_error = std::move(text);
  }
  deliver(std::move(response_));
}

// The one thread on which every transfer of the process runs, through libcurl's multi interface. Never
// destroyed: transfers may still be under way when the process exits.
class TransferLoop {
 public:
  static TransferLoop& instance() {
    static auto* loop = new TransferLoop();
    return *loop;
  }

  void submit(std::unique_ptr<Transfer> transfer) {
    {
      std::lock_guard lock(mutex_);
      incoming_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_);
  }

 private:
  TransferLoop() {
    ensure_curl_initialised();
    multi_ = curl_multi_init();
    std::thread([this] { run(); }).detach();
  }

  void run() {
    std::map<CURL*, std::unique_ptr<Transfer>> active;
    for (;;) {
      std::deque<std::unique_ptr<Transfer>> fresh;
      {
        std::lock_guard lock(mutex_);
        fresh.swap(incoming_);
      }
      for (auto& transfer : fresh) {
        CURL* easy = transfer->easy();
        if (CURLMcode added = curl_multi_add_handle(multi_, easy); added != CURLM_OK) {
          transfer->fail_now(curl_multi_strerror(added));
          continue;
        }
        active.emplace(easy, std::move(transfer));
      }
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        CURLcode code = message->data.result;
        curl_multi_remove_handle(multi_, easy);
        auto found = active.find(easy);
        if (found == active.end()) continue;
        std::unique_ptr<Transfer> done = std::move(found->second);
        active.erase(found);
        done->finish(code);
      }
      // Wakes for socket activity, libcurl's own timers (deadlines included) or a new transfer.
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
  }

  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::deque<std::unique_ptr<Transfer>> incoming_;
};

// For clients that can only block. Never destroyed, like the transfer thread.
boost::asio::thread_pool& blocking_pool() {
  static auto* pool = new boost::asio::thread_pool(8);
  return *pool;
}

}  // namespace

HttpRequest HttpRequest::get(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

HttpRequest HttpRequest::post_form(std::string url, std::vector<std::pair<std::string, std::string>> fields) {
  HttpRequest request;
  request.method = HttpMethod::post;
  request.url = std::move(url);
  request.body = FormBody{std::move(fields)};
  return request;
}

HttpRequest HttpRequest::del(std::string url) {
  HttpRequest request;
  request.method = HttpMethod::del;
  request.url = std::move(url);
  return request;
}

HttpRequest HttpRequest::post_json(std::string url, std::string json_text) {
  HttpRequest request;
  request.method = HttpMethod::post;
  request.url = std::move(url);
  request.body = JsonBody{std::move(json_text)};
  return request;
}

HttpRequest& HttpRequest::header(std::string name, std::string value) & {
  headers.push_back({std::move(name), std::move(value)});
  return *this;
}

HttpRequest&& HttpRequest::header(std::string name, std::string value) && {
  headers.push_back({std::move(name), std::move(value)});
  return std::move(*this);
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (eq_ignore_ascii_case(h.name, name)) return h.value;
  }
  return std::nullopt;
}

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& fields) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  auto encode = [&out](std::string_view text) {
    for (unsigned char c : text) {
      bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
                  c == '-' || c == '.' || c == '_';
      if (keep) {
        out += static_cast<char>(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
      }
    }
  };
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += '&';
    encode(fields[i].first);
    out += '=';
    encode(fields[i].second);
  }
  return out;
}

std::string_view http_reason_phrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return {};
  }
}

std::string describe_failure_status(int status, std::string_view url) {
  std::string_view kind = status >= 400 && status <= 499   ? "client error"
                          : status >= 500 && status <= 599 ? "server error"
                                                           : "error";
  std::string code = std::to_string(status);
  if (auto reason = http_reason_phrase(status); !reason.empty()) {
    code += ' ';
    code += reason;
  }
  std::string out = "HTTP status ";
  out += kind;
  out += " (" + code + ") for url (";
  out += url;
  out += ')';
  return out;
}

void HttpClient::start(HttpRequest request, HttpDone done) {
  boost::asio::post(blocking_pool(), [this, request = std::move(request), done = std::move(done)]() {
    Result<HttpResponse> outcome = fail("request not sent");
    try {
      outcome = send(request);
    } catch (const std::exception& e) {
      outcome = fail(e.what());
    } catch (...) {
      outcome = fail("request failed");
    }
    done(std::move(outcome));
  });
}

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Options{}) {}

CurlHttpClient::CurlHttpClient(Options options) : options_(std::move(options)) {}

void CurlHttpClient::start(HttpRequest request, HttpDone done) {
  auto transfer = std::make_unique<Transfer>(std::move(request), std::move(done));
  if (!transfer->prepare(options_)) return;
  TransferLoop::instance().submit(std::move(transfer));
}

Result<HttpResponse> CurlHttpClient::send(const HttpRequest& request) {
  std::promise<Result<HttpResponse>> outcome;
  auto arrived = outcome.get_future();
  start(request, [&outcome](Result<HttpResponse> result) { outcome.set_value(std::move(result)); });
  return arrived.get();
}

}  // namespace quorvane
