/*
 * Converts between the pack model and two XML envelope layouts, each described by a table of
 * elements. Reading walks kPlain and puts each leaf into a header parameter or a model field, then
 * turns the attachment entries into the main document and the attachments. Writing walks either
 * table in the other direction and appends the elements in table order. On both paths Containers
 * resolves the parent names, so a row has to come after the row of its parent. ReadField and
 * FieldText are counterparts: a new HalcomField needs a case in both.
 */
#include "pack/UHalcomPack.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/os/AnsiText.h"
#include "platform/os/FileAccess.h"
#include "platform/os/FileName.h"
#include "platform/xml/XmlDom.h"

namespace eolvestra {

// Where the text of a leaf element lives in the model when it is not a header parameter.
enum class HalcomField {
  // Stands for two cases: a container when the row has no parameter either, and otherwise a leaf
  // fed by its parameter. The enum and HalcomElement are outside the unnamed namespace because
  // member functions of THalcomPack have them in their signatures.
  None,
  IssuerTaxId,
  IssuerName,
  IssuerAddress,
  RecipientTaxId,
  RecipientName,
  RecipientAddress,
  ExternalDocId,
};

// One element of a Halcom layout, in the order written: a container (neither param nor
// field), or a leaf fed by a header parameter or by a model field.
struct HalcomElement {
  // Either the root's name or that of a container in an earlier row.
  std::string_view parent;
  // A leaf's name may repeat, as "tax_id" does under "issuer_id" and "recipient_id", because
  // leaves are never looked up by name alone. A container's name may not.
  std::string_view name;
  // The layouts share parameter names where they hold the same value: "pd_ammount" is the element
  // "ammount" in kPlain and "amount" in kIcl. Renaming a parameter in one table only would part
  // the two.
  std::string_view param = {};
  HalcomField field = HalcomField::None;
  // The row "envelope", "send_data" leaves both defaults and is a container; "issuer_id",
  // "account_id", "ii_account_id" is a leaf.
  bool IsContainer() const { return param.empty() && field == HalcomField::None; }
};

namespace {

// The plain envelope, read and written; its root is "envelope".
constexpr HalcomElement kPlain[] = {
    {"envelope", "send_data"},
    {"send_data", "issuer_id"},
    {"issuer_id", "tax_id", {}, HalcomField::IssuerTaxId},
    {"issuer_id", "account_id", "ii_account_id"},
    {"issuer_id", "issuer_name", {}, HalcomField::IssuerName},
    {"issuer_id", "issuer_address", {}, HalcomField::IssuerAddress},
    {"issuer_id", "issuer_city", "ii_issuer_city"},
    {"issuer_id", "email_id", "ii_email_id"},
    {"issuer_id", "organization_unit", "ii_organization_unit"},
    {"send_data", "recipient_id"},
    {"recipient_id", "tax_id", {}, HalcomField::RecipientTaxId},
    {"recipient_id", "account_id", "ri_account_id"},
    {"recipient_id", "recipient_name", {}, HalcomField::RecipientName},
    {"recipient_id", "recipient_address", {}, HalcomField::RecipientAddress},
    {"recipient_id", "recipient_city", "ri_recipient_city"},
    {"recipient_id", "email_id", "ri_email_id"},
    {"recipient_id", "msisdn", "ri_msisdn"},
    {"send_data", "send_type", "sd_send_type"},
    {"send_data", "route_type", "sd_route_type"},
    {"envelope", "doc_data"},
    {"doc_data", "external_doc_id", {}, HalcomField::ExternalDocId},
    {"doc_data", "doc_id", "dd_doc_id"},
    {"doc_data", "doc_date", "dd_doc_date"},
    {"doc_data", "doc_time", "dd_doc_time"},
    {"doc_data", "doc_type", "dd_doc_type"},
    {"envelope", "payment_data"},
    {"payment_data", "payment_method", "pd_payment_method"},
    {"payment_data", "issuer_account", "pd_issuer_account"},
    {"payment_data", "issuer_name", "pd_issuer_name"},
    {"payment_data", "issuer_address", "pd_issuer_address"},
    {"payment_data", "issuer_city", "pd_issuer_city"},
    {"payment_data", "recipient_name", "pd_recipient_name"},
    {"payment_data", "recipient_address", "pd_recipient_address"},
    {"payment_data", "recipient_city", "pd_recipient_city"},
    {"payment_data", "due_date", "pd_due_date"},
    {"payment_data", "ammount", "pd_ammount"},
    {"payment_data", "currency", "pd_currency"},
    {"payment_data", "details1", "pd_details1"},
    {"payment_data", "details2", "pd_details2"},
    {"payment_data", "details3", "pd_details3"},
    {"payment_data", "details4", "pd_details4"},
    {"payment_data", "reference", "pd_reference"},
    {"payment_data", "statistical_code", "pd_statistical_code"},
    {"envelope", "attachments"},
};

// The Icl envelope, written only; its root is "package". A party's street and city are two
// "address" elements in a row.
constexpr HalcomElement kIcl[] = {
    {"package", "timestamp", "pack_timestamp"},
    {"package", "envelope"},
    {"envelope", "sender"},
    {"sender", "name", {}, HalcomField::IssuerName},
    {"sender", "country", "ii_issuer_country"},
    {"sender", "address", {}, HalcomField::IssuerAddress},
    {"sender", "address", "ii_issuer_city"},
    {"sender", "sender_identifier", {}, HalcomField::IssuerTaxId},
    {"sender", "sender_eddress"},
    {"sender_eddress", "sender_agent", "ii_sender_agent"},
    {"sender_eddress", "sender_mailbox", "ii_account_id"},
    {"sender", "phone", "ii_issuer_phone"},
    {"envelope", "receiver"},
    {"receiver", "name", {}, HalcomField::RecipientName},
    {"receiver", "country", "ri_recipient_country"},
    {"receiver", "address", {}, HalcomField::RecipientAddress},
    {"receiver", "address", "ri_recipient_city"},
    {"receiver", "receiver_identifier", {}, HalcomField::RecipientTaxId},
    {"receiver", "receiver_eddress"},
    {"receiver_eddress", "receiver_agent", "ri_receiver_agent"},
    {"receiver_eddress", "receiver_mailbox", "ri_account_id"},
    {"envelope", "doc_data"},
    {"doc_data", "doc_type", "dd_doc_type"},
    {"doc_data", "doc_type_ver", "dd_doc_type_ver"},
    {"doc_data", "doc_id", "dd_doc_id"},
    {"doc_data", "external_doc_id", {}, HalcomField::ExternalDocId},
    {"doc_data", "timestamp", "dd_timestamp"},
    {"envelope", "payment_data"},
    {"payment_data", "payment_method", "pd_payment_method"},
    {"payment_data", "creditor"},
    {"creditor", "name", "pd_issuer_name"},
    {"creditor", "country", "pd_issuer_country"},
    {"creditor", "address", "pd_issuer_address"},
    {"creditor", "address", "pd_issuer_city"},
    {"creditor", "identification", "pd_issuer_identification"},
    {"creditor", "creditor_agent", "pd_issuer_creditor_agent"},
    {"creditor", "creditor_account", "pd_issuer_account"},
    {"payment_data", "debtor"},
    {"debtor", "name", "pd_recipient_name"},
    {"debtor", "country", "pd_recipient_country"},
    {"debtor", "address", "pd_recipient_address"},
    {"debtor", "address", "pd_recipient_city"},
    {"debtor", "identification", "pd_recipient_identification"},
    {"debtor", "debtor_agent", "pd_recipient_debtor_agent"},
    {"debtor", "debtor_account", "ri_account_id_2"},
    {"payment_data", "requested_execution_date", "pd_due_date"},
    {"payment_data", "amount", "pd_ammount"},
    {"payment_data", "currency", "pd_currency"},
    {"payment_data", "remittance_information"},
    {"remittance_information", "creditor_structured_reference", "pd_reference"},
    {"remittance_information", "additional_remittance_information", "pd_information"},
    {"payment_data", "purpose", "pd_purpose"},
    {"envelope", "attachments"},
    {"attachments", "count", "pd_count"},
};

// The containers met so far while a layout is walked, by name (each is unique in a layout).
class Containers {
 public:
  // The root goes in first so that the top rows of a layout find their parent.
  explicit Containers(std::string_view rootName, Node root) { Add(rootName, root); }
  void Add(std::string_view name, Node node) { nodes_.emplace_back(name, node); }
  // An unknown name gives an empty Node, which tests as false. The reader gets the same for a
  // container that was added but is absent from the envelope.
  Node Find(std::string_view name) const {
    for (const auto& [known, node] : nodes_) {
      if (known == name) return node;
    }
    return Node();
  }

 private:
  // The views do not own their text; the names come from the constant tables and from literals,
  // which outlive the walk.
  std::vector<std::pair<std::string_view, Node>> nodes_;
};

}  // namespace

void THalcomPack::ReadHalcomPack(std::string_view archive) {
  ReadFromArchive(archive, [this](const std::string& text, TZipReader& entries) {
    // Mode "0" passes the envelope as text. The empty prefixes select the default "SI", and the
    // archive's entries supply the contents of the documents.
    LoadHalcomEnvelope("0", text, {}, {}, {}, &entries);
  });
}

void THalcomPack::LoadHalcomEnvelope(std::string_view mode, const AnsiString& source,
                                     const AnsiString& guid, const AnsiString& issuerTaxPrefix,
                                     const AnsiString& recipientTaxPrefix, TZipReader* entries) {
  // In mode "1" the source is the path of an envelope file and entries is not used. With any other
  // mode the source is the envelope text itself, and guid is not used.
  if (mode == "1") {
    LoadHalcomEnvelopeFile(Utf8Path(ansi::AnsiToUtf8(source)), guid, issuerTaxPrefix,
                           recipientTaxPrefix);
    return;
  }
  LoadHalcomText(source, issuerTaxPrefix, recipientTaxPrefix, [entries](TDocument& document) {
    // Reached only for a document that has a file name, so an envelope text that names no files
    // can be read without an archive.
    if (!entries) throw Error("The pack has no archive to read from");
    document.Content = ReadEntry(*entries, document.file_name);
  });
}

void THalcomPack::LoadHalcomEnvelopeFile(const std::filesystem::path& envelopeFile,
                                         const AnsiString& guid, const AnsiString& issuerTaxPrefix,
                                         const AnsiString& recipientTaxPrefix) {
  const std::string shown = Utf8Of(envelopeFile);
  const std::string text = ReadWholeFile(envelopeFile, shown);
  // Comes before the text is parsed, so it happens even when LoadHalcomText returns early on an
  // empty text or another root.
  AddParam(Node(), "quilbex_guid", guid);
  // The files the envelope names are in its folder; the names are 8-bit like every text of
  // an envelope. A failure names the full path tried: with a relative envelope path, the
  // folder and name alone do not say where that was.
  const std::string folder(FolderOfPath(shown));
  // The folder is captured by reference, which is enough because the loader is only called while
  // LoadHalcomText runs.
  LoadHalcomText(text, issuerTaxPrefix, recipientTaxPrefix, [&folder](TDocument& document) {
    document.Content = ReadWholeFile(Utf8Path(folder + ansi::AnsiToUtf8(document.file_name)));
  });
}

// Shared by the archive and file paths, which differ only in loadContent, the function that fills
// a document's content from its file name. The text is taken by value because it is cut below.
void THalcomPack::LoadHalcomText(std::string text, const std::string& issuerTaxPrefix,
                                 const std::string& recipientTaxPrefix,
                                 const std::function<void(TDocument&)>& loadContent) {
  const std::string issuerPrefix = issuerTaxPrefix.empty() ? "SI" : issuerTaxPrefix;
  const std::string recipientPrefix = recipientTaxPrefix.empty() ? "SI" : recipientTaxPrefix;
  // Cuts at the first zero octet: seven octets with a zero at index 3 become three. With no zero,
  // find returns npos, the largest value, and min keeps the full size.
  text.resize(std::min(text.size(), text.find('\0')));
  if (text.empty()) return;
  xml::Document doc = xml::Document::Parse(text);
  Node envelope = doc.Root();
  // The local name lets a root with a namespace prefix through. Any other root, such as the
  // "package" that WriteLayout gives the Icl envelope, is left unread without an error.
  if (!envelope || (envelope.Name() != "envelope" && envelope.LocalName() != "envelope")) return;

  std::string externalDocId;
  Containers found("envelope", envelope);
  for (const HalcomElement& element : kPlain) {
    // The children of a container that is absent are left as they are.
    const Node parent = found.Find(element.parent);
    if (!parent) continue;
    if (element.IsContainer()) {
      // Added even when the child is missing: the empty node then makes the rows below this
      // container skip, at every depth.
      found.Add(element.name, FindChildNode(parent, element.name));
    } else if (element.field == HalcomField::None) {
      AddParam(parent, element.param, element.name);
    } else {
      ReadField(element.field, parent, element.name, issuerPrefix, recipientPrefix, externalDocId);
    }
  }

  const Node attachments = found.Find("attachments");
  // Without this container there are no entries to read, and the main document is left as it was.
  if (!attachments) return;
  // A first pass over all entries, because the choice of the main document depends on whether any
  // entry is "xml". Types pdf, xml, xml make the second entry the main document and the others
  // attachments; pdf, pdf make it the first.
  bool anyXml = false;
  ForEachChildElement(attachments,
                      [&anyXml](Node item) { anyXml |= ChildText(item, "type") == "xml"; });

  // An entry without a file name keeps its other details but gets no content.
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
    // The main document is filled in place in the model. Any other entry is filled in its own
    // object, which is handed to the attachments at the end of the turn.
    TDocument& document = isMain ? GetDocument() : *entry;
    if (isMain) {
      document.external_id = externalDocId;
      mainTaken = true;
    }
    // Set before the load below, which finds the content by this name.
    document.file_name = ChildText(item, "filename");
    document.location = ChildText(item, "location");
    document.format = type;
    document.description = ChildText(item, "description");
    load(document);
    // Added only after its content is loaded, so an entry whose load throws does not join the
    // list.
    if (!isMain) GetAttachments().Add(std::move(entry));
  });
}

// Handles the leaves that have a field of their own in the model; those with a parameter go
// through AddParam instead.
void THalcomPack::ReadField(HalcomField field, Node parent, std::string_view name,
                            const AnsiString& issuerPrefix, const AnsiString& recipientPrefix,
                            AnsiString& externalDocId) {
  TAddress& from = GetHeader().from;
  TAddress& to = GetHeader().to;
  switch (field) {
    case HalcomField::IssuerTaxId:
      // The second argument is "C:" with the tax prefix: "C:SI" by default, or "C:HR" when the
      // caller gave "HR".
      from.e_location = GetNodeText(FindChildNode(parent, name), "C:" + issuerPrefix);
      break;
    case HalcomField::RecipientTaxId:
      to.e_location = GetNodeText(FindChildNode(parent, name), "C:" + recipientPrefix);
      break;
    case HalcomField::IssuerName:
      from.physical_address.name = ChildText(parent, name);
      break;
    case HalcomField::IssuerAddress:
      from.physical_address.address = ChildText(parent, name);
      break;
    case HalcomField::RecipientName:
      to.physical_address.name = ChildText(parent, name);
      break;
    case HalcomField::RecipientAddress:
      to.physical_address.address = ChildText(parent, name);
      break;
    case HalcomField::ExternalDocId:
      // Kept for the main document, which is known only once the attachments are read.
      externalDocId = ChildText(parent, name);
      break;
    case HalcomField::None:
      break;
  }
}

// Gives the text that WriteLayout puts in a leaf. The header holds e-locations, not bare tax
// numbers, so those two fields go through ExtractTaxNumber; the others are returned unchanged.
AnsiString THalcomPack::FieldText(HalcomField field) const {
  const THeader& header = Envelope.Header;
  switch (field) {
    case HalcomField::IssuerTaxId:
      return ExtractTaxNumber(header.from.e_location);
    case HalcomField::RecipientTaxId:
      return ExtractTaxNumber(header.to.e_location);
    case HalcomField::IssuerName:
      return header.from.physical_address.name;
    case HalcomField::IssuerAddress:
      return header.from.physical_address.address;
    case HalcomField::RecipientName:
      return header.to.physical_address.name;
    case HalcomField::RecipientAddress:
      return header.to.physical_address.address;
    case HalcomField::ExternalDocId:
      return Envelope.Document.external_id;
    // WriteLayout takes leaves without a field from their parameter, so it does not ask for this
    // one.
    case HalcomField::None:
      break;
  }
  return {};
}

// The table is taken by reference to an array, so its length comes from the type and a row can be
// added without changing a count.
template <std::size_t N>
std::string THalcomPack::WriteLayout(std::string_view rootName, const HalcomElement (&layout)[N],
                                     bool withLocation) const {
  xml::Document doc;
  Containers written(rootName, doc.CreateRoot(rootName));
  for (const HalcomElement& element : layout) {
    Node parent = written.Find(element.parent);
    if (element.IsContainer()) {
      // Containers are appended as their rows come up, whether or not anything below them has a
      // value. The order of the rows is thus the order of the elements in the file.
      written.Add(element.name, parent.AppendElement(element.name));
    } else {
      AddTextChild(parent, element.name,
                   element.field == HalcomField::None ? GetParamValue(element.param)
                                                      : FieldText(element.field));
    }
  }
  // One "attachment" for the main document, then one for each attachment entry.
  Node attachments = written.Find("attachments");
  auto attachment = [&attachments, withLocation](const TDocument& document) {
    Node item = attachments.AppendElement("attachment");
    AddTextChild(item, "filename", document.file_name);
    if (withLocation) AddTextChild(item, "location", document.location);
    AddTextChild(item, "type", document.format);
    AddTextChild(item, "description", document.description);
  };
  // The main document goes first because LoadHalcomText takes the first entry as the main one when
  // none has the type "xml".
  attachment(Envelope.Document);
  const TAttachments& list = Envelope.Attachments;
  for (size_t i = 0; i < list.Count(); ++i) attachment(list.Items(i));
  return SerializeWithCrLf(doc);
}

// The layout that LoadHalcomText reads back, so each entry has its location.
Utf8String THalcomPack::BuildHalcomEnvelopeXml() const {
  return WriteLayout("envelope", kPlain, true);
}

std::string THalcomPack::WriteHalcomPack() {
  // Passes a function, not finished text, so the envelope is built from the model as it stands
  // when WritePackWith calls it.
  return WritePackWith([this] { return BuildHalcomEnvelopeXml(); });
}

// Uses the same model and parameters as the plain envelope, but with the root "package" and no
// location in the entries.
Utf8String THalcomPack::BuildHalcomIclEnvelopeXml() const {
  return WriteLayout("package", kIcl, false);
}

std::string THalcomPack::WriteHalcomIclPack() {
  return WritePackWith([this] { return BuildHalcomIclEnvelopeXml(); });
}

}  // namespace eolvestra
