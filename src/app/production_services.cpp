/*
 * Fills Services with the real credential store, HTTP client and endpoints; members not set here
 * keep the defaults declared in Services, such as ad_triggers = true.
 */
#include "app/production_services.hpp"

#include <memory>

#include "platform/secret_store.hpp"

namespace quorvane {

Services production_services() {
  Services services;
  services.credentials = std::make_shared<SecretServiceCredentialStore>();
  services.new_http_client = [] { return std::make_unique<CurlHttpClient>(); };
  services.update_endpoints = default_update_endpoints();
  services.irc_endpoint = IrcEndpoint{};  // irc.chat.twitch.tv:6697, the system's trust store
  return services;
}

}  // namespace quorvane
