#include "net/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "util/text.hpp"

namespace quorvane {

namespace {

// libcurl's global set-up is not thread-safe; a function-local static runs it exactly once, whichever thread
// sends the first request. It is never torn down: requests may still run on worker threads at exit.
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

size_t collect_body(char* data, size_t size, size_t count, void* user) {
  try {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
  } catch (...) {
    return 0;  // libcurl turns this into a write error
  }
}

// Called once per header line of every reply on the connection, interim ones included; a status line starts
// a new reply, so only the last reply's fields remain.
size_t collect_header(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<std::vector<HttpHeader>*>(user);
  std::string_view line(data, size * count);
  try {
    if (line.starts_with("HTTP/")) {
      headers->clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      auto value = line.substr(colon + 1);
      auto first = value.find_first_not_of(" \t");
      auto last = value.find_last_not_of(" \t\r\n");
      headers->push_back(
          {std::string(line.substr(0, colon)), first == std::string_view::npos
                                                   ? std::string()
                                                   : std::string(value.substr(first, last - first + 1))});
    }
    return size * count;
  } catch (...) {
    return 0;
  }
}

bool has_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const HttpHeader& h) { return eq_ignore_ascii_case(h.name, name); });
}

std::string_view reason_phrase(int status) {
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

HttpRequest HttpRequest::post_json(std::string url, std::string json_text) {
  HttpRequest request;
  request.method = HttpMethod::post;
  request.url = std::move(url);
  request.body = JsonBody{std::move(json_text)};
  return request;
}

HttpRequest HttpRequest::del(std::string url) {
  HttpRequest request;
  request.method = HttpMethod::del;
  request.url = std::move(url);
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

std::string describe_failure_status(int status, std::string_view url) {
  std::string_view kind = status >= 400 && status <= 499   ? "client error"
                          : status >= 500 && status <= 599 ? "server error"
                                                           : "error";
  std::string code = std::to_string(status);
  if (auto reason = reason_phrase(status); !reason.empty()) {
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

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Options{}) {}

CurlHttpClient::CurlHttpClient(Options options) : options_(std::move(options)) {}

Result<HttpResponse> CurlHttpClient::send(const HttpRequest& request) {
  ensure_curl_initialised();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return fail(curl_easy_strerror(CURLE_FAILED_INIT));
  CURL* h = easy.get();

  std::string body_text;
  std::string_view content_type;
  if (const auto* form = std::get_if<FormBody>(&request.body)) {
    body_text = form_urlencode(form->fields);
    content_type = "application/x-www-form-urlencoded";
  } else if (const auto* json = std::get_if<JsonBody>(&request.body)) {
    body_text = json->text;
    content_type = "application/json";
  }
  bool has_body = !std::holds_alternative<std::monostate>(request.body);

  std::unique_ptr<curl_slist, SlistDeleter> header_list;
  auto add_line = [&header_list](const std::string& line) {
    curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
    if (grown) {
      (void)header_list.release();
      header_list.reset(grown);
    }
    return grown != nullptr;
  };
  bool headers_ok = true;
  for (const auto& h : request.headers) {
    // "Name;" is libcurl's spelling of a header sent with an empty value.
    headers_ok &= add_line(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
  }
  if (!has_header(request.headers, "Content-Type")) {
    // A POST without a body would otherwise go out labelled as a form.
    headers_ok &=
        add_line(has_body ? "Content-Type: " + std::string(content_type) : std::string("Content-Type:"));
  }
  // No "Expect: 100-continue" round trip before larger bodies.
  headers_ok &= add_line("Expect:");
  if (!headers_ok) return fail(curl_easy_strerror(CURLE_OUT_OF_MEMORY));

  HttpResponse response;
  char error_buffer[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Like the usual client defaults: follow up to ten redirects. curl drops the
  // Authorization header when a redirect leads to another host.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // A redirect never downgrades an https request to plain http.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, request.url.starts_with("https://") ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options_.ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, options_.ca_file->c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(std::max<long long>(1, options_.idle_timeout.count())));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  if (request.method == HttpMethod::post) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
  } else if (request.method == HttpMethod::del) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE");
  } else if (has_body) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
  }
  if (request.method == HttpMethod::post || has_body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_text.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body_text.c_str());
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &response.headers);

  CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    return fail(error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(curl_easy_strerror(code)));
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  return response;
}

}  // namespace quorvane
