#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "SoapMessage.h"
#include "Store.h"

namespace eolvestra::sandbox {

struct Answer {
  // Implicit, so that handlers can return a plain text.
  Answer(std::string text) : result(std::move(text)) {}
  // receiveDocument's: the body only refers to the document, which travels as the
  // answer's MIME part of that Content-Id.
  static Answer Document(std::string octets, std::string contentId) {
    Answer answer{std::string()};
    answer.attachment = std::move(octets);
    answer.attachmentId = std::move(contentId);
    return answer;
  }

  std::string result;
  // receiveDocument sends the document back as an attachment.
  std::optional<std::string> attachment;
  // Stays empty when there is no attachment.
  std::string attachmentId;
};

// What each operation means, over the store. Every failure is a Fault.
class Service {
 public:
  // sessionTtlSeconds 0: sessions never expire.
  Service(Store& store, std::string version, int sessionTtlSeconds = 0)
      : store_(store),
        version_(std::move(version)),
        sessionTtlMs_(int64_t{sessionTtlSeconds} * 1000) {}

  // The attachment is only viewed, so its octets must stay alive until the call returns.
  Answer Handle(const SoapCall& call, std::string_view attachment);

 private:
  using Handler = Answer (Service::*)(const SoapCall&, std::string_view);
  // Every handler has the same signature, used or not, so that one pointer type fits them all.
  struct Route {
    std::string_view operation;
    Handler handler;
  };
  static const Route kRoutes[];

  User Session(const SoapCall& call);
  Company Own(const User& user);
  std::string TaxLocation(std::string_view text, const User& user, std::string_view what);
  // The company that the call's `parameter` names, for a logged-in user.
  Company NamedCompany(const SoapCall& call, const char* parameter);

  Answer Login(const SoapCall& call, std::string_view);
  Answer ChangePassword(const SoapCall& call, std::string_view);
  Answer SendDocument(const SoapCall& call, std::string_view attachment);
  Answer ReceiveDocument(const SoapCall& call, std::string_view);
  Answer ReceiveDocumentCommit(const SoapCall& call, std::string_view);
  Answer GetDocumentList(const SoapCall& call, std::string_view);
  Answer GetDocumentListUnaccepted(const SoapCall& call, std::string_view);
  Answer DocumentList(const SoapCall& call, bool unacceptedOnly);
  Answer GetMyRoles(const SoapCall& call, std::string_view);
  Answer GetMyRolesByApp(const SoapCall& call, std::string_view);
  Answer FindELocations(const SoapCall& call, std::string_view);
  Answer GetELocationByELocationId(const SoapCall& call, std::string_view);
  Answer GetPhysicalAddress(const SoapCall& call, std::string_view);
  Answer IsUserEDIEnabled(const SoapCall& call, std::string_view);
  Answer IsCompanyEDIEnabled(const SoapCall& call, std::string_view);
  Answer GetDocumentTypeAndFormat(const SoapCall& call, std::string_view);
  Answer TransformDocument(const SoapCall& call, std::string_view);
  Answer TransformDocumentByType(const SoapCall& call, std::string_view);
  Answer Version(const SoapCall& call, std::string_view);
  Answer Echo(const SoapCall& call, std::string_view);

  // Held by reference, so the store must outlive this object.
  Store& store_;
  std::string version_;
  // Widened to 64 bits before the multiplication, which could overflow an int above 2147483
  // seconds.
  int64_t sessionTtlMs_;
};

}  // namespace eolvestra::sandbox
