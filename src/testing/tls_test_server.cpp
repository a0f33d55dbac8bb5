/*
 * Runs an HTTPS test server on Linux with OpenSSL: TestCertificates::make builds a throwaway CA
 * and a server certificate for one host, and the constructor loads the server certificate and key
 * into an SSL_CTX and listens on an ephemeral loopback port. An acceptor thread starts one thread
 * per connection, which completes the TLS handshake, reads one request head into a TlsConnection,
 * counts it and hands it to the handler. The TlsConnection destructor closes cleanly unless the
 * handler already ended the connection. One stop source is shared by the acceptor, the connection
 * threads and hang(), and the destructor triggers it before joining them.
 */
#include "testing/tls_test_server.h"

#include "testing/request_head.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace vk::testing {

namespace {

// Takes only the oldest queued OpenSSL error, formatted into at most 256 bytes, and throws it with
// the failing step's name; it never returns.
[[noreturn]] void openssl_failure(std::string_view what) {
  char text[256];
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  throw std::runtime_error(fmt::format("{}: {}", what, text));
}

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

// Each call generates a new EC key on the P-256 curve, owned by the returned pointer.
Key make_key() {
  Key key(EVP_EC_gen("P-256"));
  if (!key) openssl_failure("EVP_EC_gen");
  return key;
}

// The context names both issuer and subject so that values such as "hash" and "keyid" can be
// computed; X509_add_ext stores its own copy, so the built extension is freed here.
void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) openssl_failure("X509V3_EXT_conf_nid");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// With no issuer the certificate is self-signed and made a CA; with an issuer it becomes a server
// certificate for common_name, signed with issuer_key.
Certificate make_certificate(std::string_view common_name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key,
                             long serial) {
  Certificate certificate(X509_new());
  // Version value 2 encodes X.509 v3, which the extensions below need.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
  // Valid from 3600 seconds before now until 86400 seconds after now.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
  X509_set_pubkey(certificate.get(), key);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  const std::string cn(common_name);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : certificate.get();
  X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
  if (issuer == nullptr) {
    add_extension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(certificate.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    add_extension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
    // The host goes into subjectAltName as a DNS name, which TLS clients match the requested host
    // against.
    add_extension(certificate.get(), signer, NID_subject_alt_name, fmt::format("DNS:{}", cn).c_str());
    // The authority key identifier is taken from the issuer's subject key identifier, which the CA
    // branch adds with "hash".
    add_extension(certificate.get(), signer, NID_authority_key_identifier, "keyid");
  }
  // A self-signed certificate is signed with its own key.
  if (X509_sign(certificate.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) == 0) {
    openssl_failure("X509_sign");
  }
  return certificate;
}

// The memory BIO owns the data pointer, so the bytes are copied into the string before the BIO is
// freed.
std::string to_pem(X509* certificate) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  return pem;
}

// The private key is written unencrypted: no cipher and no passphrase.
std::string to_pem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  return pem;
}

SSL* as_ssl(void* pointer) { return static_cast<SSL*>(pointer); }

}  // namespace

// Serials 1 and 2 keep the two certificates distinct under the same issuer name; the CA key is
// freed on return, so only the CA certificate leaves this function.
TestCertificates TestCertificates::make(std::string_view host) {
  Key ca_key = make_key();
  Certificate ca = make_certificate("Varkhold Test CA", ca_key.get(), nullptr, nullptr, 1);
  Key server_key = make_key();
  Certificate server = make_certificate(host, server_key.get(), ca.get(), ca_key.get(), 2);
  return {to_pem(ca.get()), to_pem(server.get()), to_pem(server_key.get())};
}

// ---------------------------------------------------------------------------------------------

TlsConnection::TlsConnection(void* ssl, int fd, std::stop_token stopping)
    : m_ssl(ssl), m_fd(fd), m_stopping(std::move(stopping)) {}

// The SSL object is freed in every case; the socket itself is closed by close_cleanly or reset,
// not here.
TlsConnection::~TlsConnection() {
  if (!m_closed) close_cleanly();
  SSL_free(as_ssl(m_ssl));
}

// Returns false on a failed or closed read (including the 10-second receive limit set per
// connection), on a head over 65536 bytes, or when the parser rejects it.
bool TlsConnection::read_request() {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const int n = SSL_read(as_ssl(m_ssl), buffer, sizeof buffer);
    if (n <= 0) return false;
    head.append(buffer, static_cast<std::size_t>(n));
    if (head.size() > 65536) return false;
  }
  // Keeps only the request line and header lines; any bytes read past the blank line are dropped.
  head.resize(head.find("\r\n\r\n"));
  RequestHead parsed;
  if (!parse_request_head(head, parsed)) return false;
  m_method = std::move(parsed.method);
  m_target = std::move(parsed.target);
  m_header_lines = std::move(parsed.header_lines);
  return true;
}

bool TlsConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (m_closed) return false;
    // Chunks of at most 1 MiB (1048576 bytes) keep each length within SSL_write's int argument; a
    // failed write stops with false.
    const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
    const int n = SSL_write(as_ssl(m_ssl), bytes.data(), chunk);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool TlsConnection::send_head(unsigned status, std::string_view reason, const std::vector<std::string>& headers) {
  std::string head = fmt::format("HTTP/1.1 {} {}\r\n", status, reason);
  for (const auto& header : headers) head += header + "\r\n";
  head += "Connection: close\r\n\r\n";
  return send(head);
}

// m_closed is set first so later send, reset and hang calls see the end; close_notify goes out
// before the TCP FIN.
void TlsConnection::close_cleanly() {
  if (m_closed) return;
  m_closed = true;
  SSL_shutdown(as_ssl(m_ssl));
  ::shutdown(m_fd, SHUT_WR);
  ::close(m_fd);
}

void TlsConnection::reset() {
  if (m_closed) return;
  m_closed = true;
  // A reset throws away what the socket has not sent yet; wait (a few seconds at most) until
  // the peer's system has everything written so far, so the break falls where the test put it.
  for (int i = 0; i < 500; ++i) {
    int unsent = 0;
    // SIOCOUTQ reports bytes in the send queue the peer has not acknowledged; polling every 10 ms
    // for 500 rounds waits about 5 seconds at most, and a failed query stops the wait.
    if (::ioctl(m_fd, SIOCOUTQ, &unsent) != 0 || unsent == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // SO_LINGER on with zero time makes close() send a RST instead of a FIN, and no close_notify was
  // sent before it.
  const linger abort_on_close{1, 0};
  ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
  ::close(m_fd);
}

// Polls every 20 ms, so a stop request or a close is noticed within about that time; returns on
// hang-up or error.
void TlsConnection::hang() {
  while (!m_stopping.stop_requested() && !m_closed) {
    pollfd entry{m_fd, POLLIN | POLLRDHUP, 0};
    const int ready = ::poll(&entry, 1, 20);
    if (ready > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return;
    if (ready > 0 && (entry.revents & POLLIN) != 0) {
      // The peer sent something (a close_notify, most likely): see whether it is gone.
      char byte;
      // A zero-byte peek means the peer's FIN has arrived; unread TLS data keeps the loop going,
      // with a 20 ms pause because poll keeps reporting it.
      if (::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

// ---------------------------------------------------------------------------------------------

TlsTestServer::TlsTestServer(const TestCertificates& certificates, Handler handler) : m_handler(std::move(handler)) {
  // A client that goes away mid-body must not take the test process with it.
  ::signal(SIGPIPE, SIG_IGN);
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr) openssl_failure("SSL_CTX_new");
  m_context = context;
  BIO* cert_bio = BIO_new_mem_buf(certificates.server_certificate_pem.data(),
                                  static_cast<int>(certificates.server_certificate_pem.size()));
  X509* certificate = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  BIO_free(cert_bio);
  BIO* key_bio =
      BIO_new_mem_buf(certificates.server_key_pem.data(), static_cast<int>(certificates.server_key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  BIO_free(key_bio);
  // Every load failure, including a key that does not match the certificate already set, is
  // reported as the same error.
  if (certificate == nullptr || key == nullptr || SSL_CTX_use_certificate(context, certificate) != 1 ||
      SSL_CTX_use_PrivateKey(context, key) != 1) {
    openssl_failure("server certificate");
  }
  // The context keeps its own references, so the local ones are released.
  X509_free(certificate);
  EVP_PKEY_free(key);

  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, read back with getsockname.
  address.sin_port = 0;
  if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_listener, 64) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  socklen_t length = sizeof address;
  ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  // The acceptor starts last, once m_context, m_listener and m_port are set, since connection
  // threads use them.
  m_acceptor = std::jthread([this] { accept_loop(); });
}

// The stop request wakes hang() loops, shutting the listener down makes a blocked accept4 fail so
// the acceptor sees the stop, and the acceptor is joined before the connection threads so none is
// added while they are joined; the context is freed only after every connection is gone.
TlsTestServer::~TlsTestServer() {
  m_stop.request_stop();
  ::shutdown(m_listener, SHUT_RDWR);
  m_acceptor = {};
  {
    std::lock_guard lock(m_threads_mutex);
    m_connections.clear();  // joins
  }
  ::close(m_listener);
  SSL_CTX_free(static_cast<SSL_CTX*>(m_context));
}

std::string TlsTestServer::connect_to(std::string_view host) const {
  return fmt::format("{}:443:127.0.0.1:{}", host, m_port);
}

// Checks the counter every 2 ms until it reaches count or the deadline passes.
bool TlsTestServer::wait_for_requests(int count, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (m_requests.load() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void TlsTestServer::accept_loop() {
  while (!m_stop.stop_requested()) {
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // After a stop, a failed accept ends the loop; otherwise it is retried.
      if (m_stop.stop_requested()) return;
      continue;
    }
    std::lock_guard lock(m_threads_mutex);
    m_connections.emplace_back([this, fd] {
      // No read blocks forever, whatever the client does.
      const timeval read_limit{10, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &read_limit, sizeof read_limit);
      SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_context));
      SSL_set_fd(ssl, fd);
      TlsConnection connection(ssl, fd, m_stop.get_token());
      // A failed handshake or an unreadable head ends with a reset, not a clean close, and is not
      // counted.
      if (SSL_accept(ssl) != 1 || !connection.read_request()) {
        connection.reset();
        return;
      }
      // Counted before the handler runs, so wait_for_requests can return while the handler is
      // still answering.
      ++m_requests;
      m_handler(connection);
    });
  }
}

}  // namespace vk::testing
