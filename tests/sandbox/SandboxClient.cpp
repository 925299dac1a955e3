/*
 * Runs the sandbox server inside the test process and talks to it over the loopback interface.
 * Call wraps an envelope and an attachment into a multipart body and posts it; the Reply then goes
 * through ClientSplit, which cuts it at its delimiters, and the XML parser, to yield a result, a
 * fault text or an attachment. Connection works below that, on a bare socket, for requests an HTTP
 * client would not send and for several answers on one connection. LogLines collects lines under a
 * mutex, so that a test can wait for one from another thread.
 */
#include "SandboxClient.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "Seed.h"
#include "SoapMessage.h"
#include "platform/xml/XmlDom.h"

namespace eolvestra::sandbox::test {
namespace {

// Skips text and comments before the element. Without one it returns an empty node, which tests
// false.
xml::Node FirstElement(const xml::Node& parent) {
  for (xml::Node n = parent.FirstChild(); n; n = n.NextSibling()) {
    if (n.Kind() == xml::NodeKind::Element) return n;
  }
  return {};
}

// The first MIME part's content of a multipart answer, as the SOAP client reads it.
std::string EnvelopeOf(const Reply& reply) {
  if (reply.contentType.rfind("multipart/related", 0) != 0) return reply.body;
  std::string handed = ClientSplit(reply.body).first;
  size_t start = handed.find("\r\n\r\n");
  // ClientSplit puts a line feed before the second delimiter, so this search finds the end of the
  // first part. The content lies between the blank line after the part's headers and that line
  // feed.
  size_t end = handed.find("\n------=_", start);
  if (start == std::string::npos || end == std::string::npos) return {};
  return handed.substr(start + 4, end - start - 4);
}

// Response element of the Body: loginResponse or Fault.
std::string BodyChildText(const Reply& reply, bool fault) {
  xml::Document doc = xml::Document::Parse(EnvelopeOf(reply));
  xml::Node body = doc.Root().ChildElement("Body");
  xml::Node response = body ? FirstElement(body) : xml::Node();
  // A missing response, or one of the other kind, comes back as text in angle brackets. A
  // comparison in a test then fails with the reason in view, including the fault's own text.
  if (!response) return "<no response element>";
  bool isFault = response.LocalName() == "Fault";
  if (fault != isFault)
    return isFault ? "<fault: " + response.ChildElement("faultstring").Text() + ">"
                   : "<not a fault>";
  xml::Node result = fault ? response.ChildElement("faultstring") : FirstElement(response);
  return result ? result.Text() : std::string("<no result>");
}

// The reflected CRC-32 that ZIP uses, one bit at a time. 0u - (crc & 1u) is all ones when the low
// bit is set and zero otherwise, so the polynomial is applied without a branch. Empty data gives
// 0.
uint32_t Crc32(std::string_view data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Low octet first, as ZIP stores its numbers: Put32 of 0x04034b50 gives 50 4B 03 04, the letters
// PK and two more octets.
void Put16(std::string& out, uint32_t v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Headers and as many octets as Content-Length announces: the server may keep the
// connection open after that.
bool CompleteAnswer(const std::string& answer) {
  size_t end = answer.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  size_t length = answer.find("Content-Length: ");
  // A match beyond the blank line belongs to the body and does not count. Without the header, an
  // answer is complete as soon as its headers are.
  if (length == std::string::npos || length > end) return true;
  return answer.size() >= end + 4 + std::stoul(answer.substr(length + 16));
}

}  // namespace

std::string RequestEnvelope(std::string_view op, const Params& params) {
  std::string xml =
      "<?xml version=\"1.0\"?>\n<SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body><" +
      std::string(op) + " xmlns=\"" + kNs + "\">";
  for (const auto& [name, value] : params) {
    xml += "<" + name + ">" + XmlEscape(value) + "</" + name + ">";
  }
  // The closing line feed matters: LibraryMultipart puts the next delimiter straight after the
  // envelope, and a delimiter has to begin a line.
  return xml + "</" + std::string(op) + "></SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
}

Body LibraryMultipart(std::string_view envelope, std::string_view attachment) {
  const std::string stamp = "20261222.153045123";
  const std::string boundary = "----=_Part_" + stamp;
  const std::string id = "<" + stamp + ">";
  std::string b = "--" + boundary +
                  "\r\nContent-Type: text/xml; charset=UTF-8\r\n"
                  "Content-Transfer-Encoding: binary\r\nContent-Id: " +
                  id + "\r\n\r\n";
  b += envelope;
  b += "--" + boundary +
       "\r\nContent-Type: application/octet-stream\r\n"
       "Content-Transfer-Encoding: binary\r\nContent-Id: " +
       id + "\r\n\r\n";
  b += attachment;
  b += "\r\n--" + boundary + "--";
  return Body{
      "multipart/related; type=\"text/xml\"; start=\"" + id + "\"; \tboundary=\"" + boundary + "\"",
      b};
}

// Finds the delimiter line by its opening characters and cuts the answer where it occurs again.
// The first string is everything up to the second delimiter with two delimiters added after it,
// the second is the attachment. Text without a delimiter is returned whole with no attachment; one
// with a single delimiter gives two empty strings.
std::pair<std::string, std::string> ClientSplit(const std::string& s) {
  size_t first = s.find("------=_");
  if (first == std::string::npos) return {s, {}};
  size_t lf = s.find('\n', first);
  std::string d = s.substr(first, lf - 1 - first);  // without the CR LF
  size_t p1 = s.find(d);
  size_t p2 = s.find(d, p1 + 1);
  if (p2 == std::string::npos) return {"", {}};
  size_t p3 = s.find(d, p2 + 1);
  std::string handed = s.substr(0, p2 - 1) + "\n" + d + "\n\n" + d;
  std::string part;
  size_t from = p2 + d.size();
  // The two octets before the third delimiter are the CR LF that belongs to it, not to the
  // attachment. Without a third delimiter the part stays empty.
  if (p3 != std::string::npos && p3 >= from + 2) part = s.substr(from, p3 - 2 - from);
  // The part starts with the CR LF that ends the delimiter line; its headers follow, then a blank
  // line. "\r\nContent-Id: x\r\n\r\nPK" thus gives "PK". The search starts at 1 so that a blank
  // line right at the start is not taken for the end of headers.
  size_t k = part.find("\r\n\r\n", 1);
  std::string attachment = k != std::string::npos ? part.substr(k + 4)
                           : part.size() > 3      ? part.substr(3)
                                                  : std::string();
  return {handed, attachment};
}

std::string ResultText(const Reply& reply) {
  return BodyChildText(reply, false);
}

std::string FaultText(const Reply& reply) {
  return BodyChildText(reply, true);
}

std::string ReceivedAttachment(const Reply& reply) {
  return ClientSplit(reply.body).second;
}

Sandbox::Sandbox(std::string dbPath, std::string tlsCert, std::string tlsKey) {
  Start(dbPath, ServerOptions{kNs, std::move(tlsCert), std::move(tlsKey), {}}, 0);
}

Sandbox::Sandbox(const SandboxSetup& setup) {
  ServerOptions options{kNs, setup.tlsCert, setup.tlsKey, setup.log, setup.faults};
  if (setup.readTimeoutSeconds) options.readTimeoutSeconds = *setup.readTimeoutSeconds;
  Start(":memory:", std::move(options), setup.sessionTtlSeconds);
}

void LogLines::Add(std::string_view line) {
  {
    // The lock ends before the notification, so a woken reader need not wait for this thread to
    // release it.
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  }
  added.notify_all();
}

std::string LogLines::Last() {
  std::lock_guard lock(mutex);
  return lines.empty() ? std::string() : lines.back();
}

// count is the number of lines to pass over, so Line(0) waits for the first line and Line(2) for
// the third. A line already there returns at once, and a timeout gives an empty string. The lock
// is held again while the line is copied.
std::string LogLines::Line(std::size_t count, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex);
  return added.wait_for(lock, wait, [&] { return lines.size() > count; }) ? lines[count]
                                                                          : std::string();
}

// Each object is built on the one before it, so the order is fixed. Port 0 lets the system choose
// a free port, and binding before the thread starts means port_ is known once the constructor
// returns.
void Sandbox::Start(const std::string& dbPath, ServerOptions options, int sessionTtlSeconds) {
  store_ = std::make_unique<Store>(dbPath);
  SeedDemoData(*store_, true);
  service_ = std::make_unique<Service>(*store_, "eolvestra-sandbox test", sessionTtlSeconds);
  server_ = std::make_unique<HttpServer>(*service_, std::move(options));
  port_ = server_->Bind("127.0.0.1", 0);
  thread_ = std::thread([this] { server_->Run(); });
}

// Run() occupies the thread, so Stop() has to come before the join. The join comes before the
// members go, since the thread uses server_.
Sandbox::~Sandbox() {
  server_->Stop();
  thread_.join();
}

Reply Sandbox::PostRaw(const std::string& path, const std::string& contentType,
                       const std::string& body, const std::string& soapAction) {
  httplib::Client client("127.0.0.1", port_);
  httplib::Headers headers;
  if (!soapAction.empty()) headers.emplace("SOAPAction", soapAction);
  httplib::Result r = client.Post(path.c_str(), headers, body, contentType.c_str());
  // Only a missing answer throws. An HTTP error status is returned like any other reply, so that
  // tests can read the fault in it.
  if (!r) throw std::runtime_error("no answer: " + httplib::to_string(r.error()));
  return Reply{r->status, r->get_header_value("Content-Type"), r->body};
}

Reply Sandbox::Call(std::string_view op, const Params& params, std::string_view attachment) {
  Body body = LibraryMultipart(RequestEnvelope(op, params), attachment);
  return PostRaw("/quveolvestra/services/EOlvestra", body.contentType, body.octets,
                 "\"" + std::string(op) + "\"");
}

std::string Sandbox::Login(const std::string& user, const std::string& password) {
  Reply r = Call("login", {{"userName", user}, {"password", password}}, "-");
  if (r.status != 200) throw std::runtime_error("login failed: " + FaultText(r));
  return ResultText(r);
}

Reply Sandbox::Get(const std::string& path) {
  httplib::Client client("127.0.0.1", port_);
  httplib::Result r = client.Get(path.c_str());
  if (!r) throw std::runtime_error("no answer: " + httplib::to_string(r.error()));
  return Reply{r->status, r->get_header_value("Content-Type"), r->body};
}

std::string Sandbox::Raw(const std::string& request) {
  Connection connection(port_);
  return connection.Send(request) ? connection.ReadAnswer() : std::string();
}

Connection::Connection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connection leaves fd_ at -1, which Send reports as false and ReadAnswer as an empty
  // string.
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

Connection::~Connection() {
  if (fd_ >= 0) close(fd_);
}

// MSG_NOSIGNAL turns a write to a closed connection into an error return, where SIGPIPE would end
// the test process. A partial write counts as a failure too.
bool Connection::Send(std::string_view octets) {
  return fd_ >= 0 &&
         send(fd_, octets.data(), octets.size(), MSG_NOSIGNAL) == ssize_t(octets.size());
}

// Returns one answer and keeps octets received beyond it in pending_ for the next call. With 100
// octets of headers, blank line included, and a Content-Length of 5, the answer is 105 octets; of
// 130 received, 25 stay.
std::string Connection::ReadAnswer() {
  char buf[4096];
  for (ssize_t n;
       fd_ >= 0 && !CompleteAnswer(pending_) && (n = recv(fd_, buf, sizeof buf, 0)) > 0;) {
    pending_.append(buf, size_t(n));
  }
  // The connection ended or failed before the answer was whole: what did arrive is handed over and
  // pending_ is left empty.
  if (!CompleteAnswer(pending_)) return std::exchange(pending_, std::string());
  const size_t end = pending_.find("\r\n\r\n") + 4;
  const size_t length = pending_.find("Content-Length: ");
  const size_t size = length == std::string::npos || length > end
                          ? pending_.size()
                          : end + std::stoul(pending_.substr(length + 16));
  std::string answer = pending_.substr(0, size);
  pending_.erase(0, size);
  return answer;
}

// Builds a ZIP archive with its entries uncompressed. Local headers and data go straight into the
// result while the directory grows beside it, since it must follow the last entry.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string zip, central;
  for (const auto& [name, data] : entries) {
    // Taken before the local header is written, because the directory points to where that header
    // starts. An entry takes 30 octets of header plus name and data: after "a.txt" with 2 octets,
    // the next offset is 37.
    uint32_t offset = uint32_t(zip.size());
    uint32_t crc = Crc32(data);
    // These 26 octets stand the same in the local header and in the directory entry, so they are
    // built once. The directory puts its "made by" field before them and more fields between them
    // and the name.
    std::string common;
    Put16(common, 20);    // version needed
    Put16(common, 0);     // flags
    Put16(common, 0);     // stored
    Put16(common, 0);     // time
    Put16(common, 0x21);  // date 1980-01-01
    Put32(common, crc);
    Put32(common, uint32_t(data.size()));
    Put32(common, uint32_t(data.size()));
    Put16(common, uint16_t(name.size()));
    Put16(common, 0);  // extra
    Put32(zip, 0x04034b50);
    zip += common + name + data;
    Put32(central, 0x02014b50);
    Put16(central, 20);  // made by
    central += common;
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, 0);  // external attributes
    Put32(central, offset);
    central += name;
  }
  // The directory's offset is the archive's size before the directory is appended, so this line
  // cannot move below the next.
  uint32_t centralOffset = uint32_t(zip.size());
  zip += central;
  Put32(zip, 0x06054b50);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, uint16_t(entries.size()));
  Put16(zip, uint16_t(entries.size()));
  Put32(zip, uint32_t(central.size()));
  Put32(zip, centralOffset);
  Put16(zip, 0);
  return zip;
}

}  // namespace eolvestra::sandbox::test
