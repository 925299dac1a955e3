#include "pack/UHalcomPack.h"

#include <algorithm>

#include "platform/AnsiText.h"
#include "platform/FileAccess.h"
#include "platform/FileName.h"
#include "platform/XmlDom.h"

namespace eolvestra {
namespace {

// Payment elements of the plain envelope, each kept as the parameter "pd_" + its name.
constexpr std::string_view kPaymentElements[] = {
    "payment_method", "issuer_account",    "issuer_name",    "issuer_address", "issuer_city",
    "recipient_name", "recipient_address", "recipient_city", "due_date",       "ammount",
    "currency",       "details1",          "details2",       "details3",       "details4",
    "reference",      "statistical_code"};

}  // namespace

void THalcomPack::ReadHalcomPack(std::string_view archive) {
  ReadFromArchive(archive, [this](const std::string& text, TZipReader& entries) {
    LoadHalcomEnvelope("0", text, {}, {}, {}, &entries);
  });
}

void THalcomPack::LoadHalcomEnvelope(std::string_view mode, const std::string& source,
                                     const std::string& guid, const std::string& issuerTaxPrefix,
                                     const std::string& recipientTaxPrefix, TZipReader* entries) {
  if (mode == "1") {
    LoadHalcomEnvelopeFile(Utf8Path(ansi::AnsiToUtf8(source)), guid, issuerTaxPrefix,
                           recipientTaxPrefix);
    return;
  }
  LoadHalcomText(source, issuerTaxPrefix, recipientTaxPrefix, [entries](TDocument& document) {
    if (!entries) throw Error("The pack has no archive to read from");
    document.Content = ReadEntry(*entries, document.file_name);
  });
}

void THalcomPack::LoadHalcomEnvelopeFile(const std::filesystem::path& envelopeFile,
                                         const std::string& guid,
                                         const std::string& issuerTaxPrefix,
                                         const std::string& recipientTaxPrefix) {
  const std::string shown = Utf8Of(envelopeFile);
  const std::string text = ReadWholeFile(envelopeFile, shown);
  AddParam(Node(), "quilbex_guid", guid);
  // The files the envelope names are in its folder; the names are 8-bit like every text of
  // an envelope, the folder is the host's path as it was given.
  const std::string folder(FolderOfPath(shown));
  LoadHalcomText(text, issuerTaxPrefix, recipientTaxPrefix, [&folder](TDocument& document) {
    const std::string file = folder + ansi::AnsiToUtf8(document.file_name);
    document.Content = ReadWholeFile(Utf8Path(file), file);
  });
}

void THalcomPack::LoadHalcomText(std::string text, const std::string& issuerTaxPrefix,
                                 const std::string& recipientTaxPrefix,
                                 const std::function<void(TDocument&)>& loadContent) {
  const std::string issuerPrefix = issuerTaxPrefix.empty() ? "SI" : issuerTaxPrefix;
  const std::string recipientPrefix = recipientTaxPrefix.empty() ? "SI" : recipientTaxPrefix;
  text.resize(std::min(text.size(), text.find('\0')));
  if (text.empty()) return;
  xml::Document doc = xml::Document::Parse(text);
  Node envelope = doc.Root();
  if (!envelope || (envelope.Name() != "envelope" && envelope.LocalName() != "envelope")) return;

  if (Node sendData = FindChildNode(envelope, "send_data")) {
    if (Node issuer = FindChildNode(sendData, "issuer_id")) {
      TAddress& from = GetHeader().GetFrom();
      from.GetPhysicalAddress().name = ChildText(issuer, "issuer_name");
      from.GetPhysicalAddress().address = ChildText(issuer, "issuer_address");
      AddParam(issuer, "ii_issuer_city", "issuer_city");
      from.e_location = GetNodeText(FindChildNode(issuer, "tax_id"), "C:" + issuerPrefix);
      AddParam(issuer, "ii_account_id", "account_id");
      AddParam(issuer, "ii_email_id", "email_id");
      AddParam(issuer, "ii_organization_unit", "organization_unit");
    }
    if (Node recipient = FindChildNode(sendData, "recipient_id")) {
      TAddress& to = GetHeader().GetTo();
      to.GetPhysicalAddress().name = ChildText(recipient, "recipient_name");
      to.GetPhysicalAddress().address = ChildText(recipient, "recipient_address");
      AddParam(recipient, "ri_recipient_city", "recipient_city");
      to.e_location = GetNodeText(FindChildNode(recipient, "tax_id"), "C:" + recipientPrefix);
      AddParam(recipient, "ri_account_id", "account_id");
      AddParam(recipient, "ri_email_id", "email_id");
      AddParam(recipient, "ri_msisdn", "msisdn");
    }
    AddParam(sendData, "sd_send_type", "send_type");
    AddParam(sendData, "sd_route_type", "route_type");
  }

  std::string externalDocId;
  if (Node docData = FindChildNode(envelope, "doc_data")) {
    AddParam(docData, "dd_doc_id", "doc_id");
    externalDocId = ChildText(docData, "external_doc_id");
    AddParam(docData, "dd_doc_date", "doc_date");
    AddParam(docData, "dd_doc_time", "doc_time");
    AddParam(docData, "dd_doc_type", "doc_type");
  }

  if (Node payment = FindChildNode(envelope, "payment_data")) {
    for (std::string_view element : kPaymentElements) {
      AddParam(payment, "pd_" + std::string(element), element);
    }
  }

  Node attachments = FindChildNode(envelope, "attachments");
  if (!attachments) return;
  bool anyXml = false;
  ForEachChildElement(attachments,
                      [&anyXml](Node item) { anyXml |= ChildText(item, "type") == "xml"; });

  auto load = [&loadContent](TDocument& document) {
    if (!document.file_name.empty()) loadContent(document);
  };
  bool mainTaken = false;
  size_t index = 0;
  ForEachChildElement(attachments, [&](Node item) {
    const std::string type = ChildText(item, "type");
    // Only the first candidate becomes the main document; any further "xml" entry stays an
    // attachment so that nothing read is dropped.
    bool isMain = !mainTaken && (anyXml ? type == "xml" : index == 0);
    ++index;
    auto entry = std::make_unique<TDocument>();
    TDocument& document = isMain ? GetDocument() : *entry;
    if (isMain) {
      document.external_id = externalDocId;
      mainTaken = true;
    }
    document.file_name = ChildText(item, "filename");
    document.location = ChildText(item, "location");
    document.format = type;
    document.description = ChildText(item, "description");
    load(document);
    if (!isMain) GetAttachments().Add(std::move(entry));
  });
}

std::string THalcomPack::BuildHalcomEnvelopeXml() {
  xml::Document doc;
  Node envelope = doc.CreateRoot("envelope");
  auto param = [this](Node node, std::string_view element, std::string_view name) {
    AddTextChild(node, element, GetParamValue(name));
  };
  THeader& header = GetHeader();

  Node sendData = envelope.AppendElement("send_data");
  Node issuer = sendData.AppendElement("issuer_id");
  AddTextChild(issuer, "tax_id", ExtractTaxNumber(header.GetFrom().e_location));
  param(issuer, "account_id", "ii_account_id");
  AddTextChild(issuer, "issuer_name", header.GetFrom().GetPhysicalAddress().name);
  AddTextChild(issuer, "issuer_address", header.GetFrom().GetPhysicalAddress().address);
  param(issuer, "issuer_city", "ii_issuer_city");
  param(issuer, "email_id", "ii_email_id");
  param(issuer, "organization_unit", "ii_organization_unit");
  Node recipient = sendData.AppendElement("recipient_id");
  AddTextChild(recipient, "tax_id", ExtractTaxNumber(header.GetTo().e_location));
  param(recipient, "account_id", "ri_account_id");
  AddTextChild(recipient, "recipient_name", header.GetTo().GetPhysicalAddress().name);
  AddTextChild(recipient, "recipient_address", header.GetTo().GetPhysicalAddress().address);
  param(recipient, "recipient_city", "ri_recipient_city");
  param(recipient, "email_id", "ri_email_id");
  param(recipient, "msisdn", "ri_msisdn");
  param(sendData, "send_type", "sd_send_type");
  param(sendData, "route_type", "sd_route_type");

  Node docData = envelope.AppendElement("doc_data");
  AddTextChild(docData, "external_doc_id", GetDocument().external_id);
  param(docData, "doc_id", "dd_doc_id");
  param(docData, "doc_date", "dd_doc_date");
  param(docData, "doc_time", "dd_doc_time");
  param(docData, "doc_type", "dd_doc_type");

  Node payment = envelope.AppendElement("payment_data");
  for (std::string_view element : kPaymentElements) {
    param(payment, element, "pd_" + std::string(element));
  }

  Node attachments = envelope.AppendElement("attachments");
  auto attachment = [&attachments](const TDocument& document) {
    Node item = attachments.AppendElement("attachment");
    AddTextChild(item, "filename", document.file_name);
    AddTextChild(item, "location", document.location);
    AddTextChild(item, "type", document.format);
    AddTextChild(item, "description", document.description);
  };
  attachment(GetDocument());
  TAttachments& list = GetAttachments();
  for (size_t i = 0; i < list.Count(); ++i) attachment(list.Items(i));
  return SerializeWithCrLf(doc);
}

std::string THalcomPack::WriteHalcomPack() {
  return WritePackWith([this] { return BuildHalcomEnvelopeXml(); });
}

std::string THalcomPack::BuildHalcomIclEnvelopeXml() {
  xml::Document doc;
  Node package = doc.CreateRoot("package");
  auto param = [this](Node node, std::string_view element, std::string_view name) {
    AddTextChild(node, element, GetParamValue(name));
  };
  THeader& header = GetHeader();
  TPhysicalAddress& issuer = header.GetFrom().GetPhysicalAddress();
  TPhysicalAddress& recipient = header.GetTo().GetPhysicalAddress();

  param(package, "timestamp", "pack_timestamp");
  Node envelope = package.AppendElement("envelope");

  Node sender = envelope.AppendElement("sender");
  AddTextChild(sender, "name", issuer.name);
  param(sender, "country", "ii_issuer_country");
  AddTextChild(sender, "address", issuer.address);
  param(sender, "address", "ii_issuer_city");
  AddTextChild(sender, "sender_identifier", ExtractTaxNumber(header.GetFrom().e_location));
  Node senderEddress = sender.AppendElement("sender_eddress");
  param(senderEddress, "sender_agent", "ii_sender_agent");
  param(senderEddress, "sender_mailbox", "ii_account_id");
  param(sender, "phone", "ii_issuer_phone");

  Node receiver = envelope.AppendElement("receiver");
  AddTextChild(receiver, "name", recipient.name);
  param(receiver, "country", "ri_recipient_country");
  AddTextChild(receiver, "address", recipient.address);
  param(receiver, "address", "ri_recipient_city");
  AddTextChild(receiver, "receiver_identifier", ExtractTaxNumber(header.GetTo().e_location));
  Node receiverEddress = receiver.AppendElement("receiver_eddress");
  param(receiverEddress, "receiver_agent", "ri_receiver_agent");
  param(receiverEddress, "receiver_mailbox", "ri_account_id");

  Node docData = envelope.AppendElement("doc_data");
  param(docData, "doc_type", "dd_doc_type");
  param(docData, "doc_type_ver", "dd_doc_type_ver");
  param(docData, "doc_id", "dd_doc_id");
  AddTextChild(docData, "external_doc_id", GetDocument().external_id);
  param(docData, "timestamp", "dd_timestamp");

  Node payment = envelope.AppendElement("payment_data");
  param(payment, "payment_method", "pd_payment_method");
  Node creditor = payment.AppendElement("creditor");
  param(creditor, "name", "pd_issuer_name");
  param(creditor, "country", "pd_issuer_country");
  param(creditor, "address", "pd_issuer_address");
  param(creditor, "address", "pd_issuer_city");
  param(creditor, "identification", "pd_issuer_identification");
  param(creditor, "creditor_agent", "pd_issuer_creditor_agent");
  param(creditor, "creditor_account", "pd_issuer_account");
  Node debtor = payment.AppendElement("debtor");
  param(debtor, "name", "pd_recipient_name");
  param(debtor, "country", "pd_recipient_country");
  param(debtor, "address", "pd_recipient_address");
  param(debtor, "address", "pd_recipient_city");
  param(debtor, "identification", "pd_recipient_identification");
  param(debtor, "debtor_agent", "pd_recipient_debtor_agent");
  param(debtor, "debtor_account", "ri_account_id_2");
  param(payment, "requested_execution_date", "pd_due_date");
  param(payment, "amount", "pd_ammount");
  param(payment, "currency", "pd_currency");
  Node remittance = payment.AppendElement("remittance_information");
  param(remittance, "creditor_structured_reference", "pd_reference");
  param(remittance, "additional_remittance_information", "pd_information");
  param(payment, "purpose", "pd_purpose");

  Node attachments = envelope.AppendElement("attachments");
  param(attachments, "count", "pd_count");
  auto attachment = [&attachments](const TDocument& document) {
    Node item = attachments.AppendElement("attachment");
    AddTextChild(item, "filename", document.file_name);
    AddTextChild(item, "type", document.format);
    AddTextChild(item, "description", document.description);
  };
  attachment(GetDocument());
  TAttachments& list = GetAttachments();
  for (size_t i = 0; i < list.Count(); ++i) attachment(list.Items(i));
  return SerializeWithCrLf(doc);
}

std::string THalcomPack::WriteHalcomIclPack() {
  return WritePackWith([this] { return BuildHalcomIclEnvelopeXml(); });
}

}  // namespace eolvestra
