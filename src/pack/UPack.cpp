/*
 * Turns pack archives and envelope XML into the envelope model and back. Reading goes from
 * ReadPack through ReadFromArchive to LoadEnvelope, which parses the XML first because the file
 * names found there tell LoadContents what to fetch. Writing goes from WritePack to WritePackWith,
 * where NameEntries settles the file names before the XML and the archive are built from them.
 * Both directions work on the Envelope member. Parsing overwrites its single fields but appends
 * parameters and attachments, so a second read into the same pack adds to those lists.
 */
#include "pack/UPack.h"

#include <algorithm>

#include "pack/EntryNames.h"

#include "platform/os/AnsiText.h"
#include "platform/os/FileAccess.h"
#include "platform/os/FileName.h"
#include "platform/os/Messages.h"
#include "platform/xml/XmlDom.h"

namespace eolvestra {
namespace {

// Appends a container element, fills it, and takes it out again when nothing was written.
template <typename Fill>
void AddContainer(Node parent, std::string_view name, Fill fill) {
  Node child = parent.AppendElement(name);
  fill(child);
  // Only child elements count, so a container whose fill writes nothing but attributes would be
  // removed too.
  if (HasNoChildElements(child)) child.Remove();
}

std::string AttributeText(Node node, std::string_view name) {
  return GetNodeText(FindAttributeNode(node, name));
}

// A missing text child resets its field to empty, while a missing physical-address element leaves
// the earlier postal address in place.
void ReadAddress(Node node, TAddress& address) {
  address.e_address = ChildText(node, "e_address");
  address.e_address1 = ChildText(node, "e_address1");
  address.e_location = ChildText(node, "e_location");
  if (Node physical = FindChildNode(node, "physical-address")) {
    TPhysicalAddress& p = address.GetPhysicalAddress();
    p.name = ChildText(physical, "name");
    p.address = ChildText(physical, "address");
    p.po_code = ChildText(physical, "po_code");
    p.po = ChildText(physical, "po");
    p.country = ChildText(physical, "country");
  }
}

// Serves the main document and attachments alike. Content is not touched here; LoadContents fills
// it later by file_name.
void ReadDocument(Node node, TDocument& document) {
  document.external_id = ChildText(node, "external_id");
  document.type = ChildText(node, "type");
  document.format = ChildText(node, "format");
  document.file_name = ChildText(node, "file_name");
  document.description = ChildText(node, "description");
  document.location = ChildText(node, "location");
  document.raw_data = ChildText(node, "raw_data");
}

// A file name made of letters and digits only, short enough to be an extension.
bool IsPlainExtension(std::string_view format) {
  // NameEntries adds the format as an extension only if it passes here: "pdf" does, "tar.gz" fails
  // on its dot and an empty format fails at once. The explicit character ranges keep the result
  // independent of the locale.
  return !format.empty() && format.size() <= 8 &&
         std::all_of(format.begin(), format.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

}  // namespace

AnsiString ChildText(Node node, AnsiStringView name) {
  return GetNodeText(FindChildNode(node, name));
}

void ForEachChildElement(Node parent, const std::function<void(Node)>& each) {
  // The next sibling is taken from child after each has run, so each must leave child in the tree.
  for (Node child = parent.FirstChild(); child; child = child.NextSibling()) {
    if (child.Kind() == xml::NodeKind::Element) each(child);
  }
}

Utf8String SerializeWithCrLf(const xml::Document& document) {
  return document.Serialize({.crlf = true});
}

// --- Envelope model -------------------------------------------------------------------

void TPhysicalAddress::WriteXml(Node node) const {
  AddTextChild(node, "name", name);
  AddTextChild(node, "address", address);
  AddTextChild(node, "po_code", po_code);
  AddTextChild(node, "po", po);
  AddTextChild(node, "country", country);
}

void TAddress::WriteXml(Node node) const {
  AddTextChild(node, "e_address", e_address);
  AddTextChild(node, "e_address1", e_address1);
  AddTextChild(node, "e_location", e_location);
  AddContainer(node, "physical-address", [this](Node n) { physical_address.WriteXml(n); });
}

void TParam::WriteXml(Node node) const {
  // Name and value are attributes, and the element is appended even when both are empty.
  Node param = node.AppendElement("param");
  SetNodeAttribute(param, "Name", Name);
  SetNodeAttribute(param, "Value", Value);
}

void TParams::WriteXml(Node node) const {
  for (const TParam& param : items_) param.WriteXml(node);
}

void TDocument::WriteXml(Node node) const {
  AddTextChild(node, "external_id", external_id);
  AddTextChild(node, "type", type);
  AddTextChild(node, "format", format);
  AddTextChild(node, "file_name", file_name);
  AddTextChild(node, "description", description);
  AddTextChild(node, "location", location);
  AddTextChild(node, "raw_data", raw_data);
}

TDocument& TAttachments::Add(std::unique_ptr<TDocument> document) {
  // Null becomes an empty document, so Items can dereference every slot. The documents live on the
  // heap, so the returned reference survives later growth of the vector.
  if (!document) document = std::make_unique<TDocument>();
  return *items_.emplace_back(std::move(document));
}

void TAttachments::WriteXml(Node node) const {
  for (const auto& item : items_) {
    // An attachment that has only Content writes no element. WritePackWith runs NameEntries first,
    // so there each attachment has a file name by the time the XML is built.
    AddContainer(node, "document", [&item](Node n) { item->WriteXml(n); });
  }
}

void THeader::WriteXml(Node node) const {
  AddTextChild(node, "id", id);
  AddContainer(node, "from", [this](Node n) { from.WriteXml(n); });
  AddContainer(node, "to", [this](Node n) { to.WriteXml(n); });
  AddTextChild(node, "subject", subject);
  AddContainer(node, "params", [this](Node n) { params.WriteXml(n); });
  AddTextChild(node, "status", status);
}

void TEnvelope::WriteXml(Node node) const {
  // The header and document elements are written even when empty; only attachments is dropped when
  // it has no children.
  Header.WriteXml(node.AppendElement("header"));
  Document.WriteXml(node.AppendElement("document"));
  AddContainer(node, "attachments", [this](Node n) { Attachments.WriteXml(n); });
}

std::string ReadContentFile(const AnsiString& fileName) {
  // The name is in the process code page, so it is converted to UTF-8 before a path is made of it.
  return ReadWholeFile(Utf8Path(ansi::AnsiToUtf8(fileName)));
}

// --- Pack -----------------------------------------------------------------------------

TPack::TPack() = default;
TPack::~TPack() = default;

void TPack::SetDocument(std::unique_ptr<TDocument> document) {
  // The member is assigned in place, so references obtained from GetDocument stay valid and show
  // the new document.
  Envelope.Document = document ? std::move(*document) : TDocument();
}

void TPack::ParseEnvelope(std::string_view xmlText) {
  // Without a zero byte find gives npos and substr keeps the whole text; with "<a/>", a zero byte
  // and padding, the first four bytes remain.
  xmlText = xmlText.substr(0, xmlText.find('\0'));
  if (xmlText.empty()) return;
  xml::Document doc = xml::Document::Parse(xmlText);
  Node envelope = doc.Root();
  // LocalName also admits a prefixed root such as "p:envelope". With another root the method
  // returns without an error and leaves the model as it was.
  if (!envelope || (envelope.Name() != "envelope" && envelope.LocalName() != "envelope")) return;
  if (Node header = FindChildNode(envelope, "header")) {
    THeader& h = GetHeader();
    h.id = ChildText(header, "id");
    if (Node from = FindChildNode(header, "from")) ReadAddress(from, h.GetFrom());
    if (Node to = FindChildNode(header, "to")) ReadAddress(to, h.GetTo());
    h.subject = ChildText(header, "subject");
    if (Node params = FindChildNode(header, "params")) {
      // Each child element counts as a parameter, whatever its own name is; the same holds for the
      // attachments below.
      ForEachChildElement(params, [&h](Node param) {
        h.GetParams().Add(TParam(AttributeText(param, "Name"), AttributeText(param, "Value")));
      });
    }
    h.status = ChildText(header, "status");
  }
  if (Node document = FindChildNode(envelope, "document")) ReadDocument(document, GetDocument());
  if (Node attachments = FindChildNode(envelope, "attachments")) {
    ForEachChildElement(attachments, [this](Node item) {
      auto attachment = std::make_unique<TDocument>();
      ReadDocument(item, *attachment);
      GetAttachments().Add(std::move(attachment));
    });
  }
}

Utf8String TPack::BuildEnvelopeXml() const {
  xml::Document doc;
  Envelope.WriteXml(doc.CreateRoot("envelope"));
  return SerializeWithCrLf(doc);
}

void TPack::LoadContents(TZipReader* entries) {
  auto load = [entries](TDocument& document) {
    // A document without a name has no entry (the writer leaves it out) and no file.
    if (document.file_name.empty()) return;
    // A failing read throws before the assignment, so this Content keeps its old value, documents
    // loaded earlier keep theirs, and later ones are not reached.
    document.Content =
        entries ? ReadEntry(*entries, document.file_name) : ReadContentFile(document.file_name);
  };
  load(GetDocument());
  TAttachments& attachments = GetAttachments();
  for (size_t i = 0; i < attachments.Count(); ++i) load(attachments.Items(i));
}

void TPack::LoadEnvelope(std::string_view xmlText, TZipReader* entries) {
  ParseEnvelope(xmlText);
  LoadContents(entries);
}

void TPack::ReadPack(std::string_view archive) {
  ReadFromArchive(archive, [this](const std::string& text, TZipReader& entries) {
    LoadEnvelope(text, &entries);
  });
}

void TPack::ReadFromArchive(
    std::string_view archive,
    const std::function<void(const std::string&, TZipReader& entries)>& load) {
  // The one try block covers opening the archive, extracting the envelope and load itself, so the
  // first failure in any of them ends the reading with one message.
  try {
    TZipReader entries(archive);
    load(entries.ExtractEntryText(std::string(kEnvelopeEntry)), entries);
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}

std::string TPack::ReadEntry(TZipReader& entries, const std::string& fileName) {
  // The envelope entry is never a document, whatever an envelope says.
  if (IsEnvelopeEntryName(fileName)) {
    ShowMessage("The file \"" + ansi::AnsiToUtf8(fileName) +
                "\" has no entry in the pack: its name is reserved for the envelope");
    // Returning empty content instead of throwing lets LoadContents go on with the next document.
    return {};
  }
  return entries.ExtractEntryText(fileName);
}

std::string TPack::WritePack() {
  // The XML is built inside the callback, not before the call, so that it carries the names
  // NameEntries assigns.
  return WritePackWith([this] { return BuildEnvelopeXml(); });
}

void TPack::NameEntries() {
  std::vector<TDocument*> documents;
  // A main document without a name is not written and needs no entry name, whereas attachments are
  // always written and are all listed.
  if (!GetDocument().file_name.empty()) documents.push_back(&GetDocument());
  TAttachments& attachments = GetAttachments();
  for (size_t i = 0; i < attachments.Count(); ++i) documents.push_back(&attachments.Items(i));
  // Every name given, so that no free name chosen meets a file later in the list.
  TEntryNames names;
  for (const TDocument* document : documents) {
    // This pass finishes before the first rename, so a name rejected here leaves every file_name
    // unchanged.
    CheckFileName(document->file_name);
    const std::string_view name = FileNameWithoutDirectory(document->file_name);
    if (!name.empty() && !IsEnvelopeEntryName(name)) names.Take(name);
  }
  const auto storedAs = [](const std::string& given, const std::string& stored,
                           std::string_view why) {
    ShowMessage("The file \"" + ansi::AnsiToUtf8(given) + "\" is stored in the pack as \"" +
                ansi::AnsiToUtf8(stored) + "\": " + std::string(why));
  };
  // Names holds all given names and cannot tell which are already used; stored holds those
  // assigned so far. For "a.txt", "A.TXT", "b.txt" the first keeps its name, the second finds it
  // taken and gets a free one, and the third is unaffected.
  TEntryNames stored;
  for (TDocument* document : documents) {
    const std::string_view name = FileNameWithoutDirectory(document->file_name);
    // A copy, because file_name is overwritten before the message that quotes the old name.
    const std::string given = document->file_name;
    if (IsEnvelopeEntryName(name)) {
      // Under the envelope's name the entry would replace the envelope or restart the archive.
      document->file_name = names.TakeFreeInPlaceOf(name);
      storedAs(given, document->file_name, "its name is reserved for the envelope");
    } else if (name.empty()) {
      // A nameless entry would be skipped by readers or written over another file by unzip.
      document->file_name = names.TakeFree(
          "attachment", IsPlainExtension(document->format) ? "." + document->format : "");
      ShowMessage("An attachment without a file name is stored in the pack as \"" +
                  ansi::AnsiToUtf8(document->file_name) + "\"");
    } else if (stored.Taken(name)) {
      // The archive would replace the earlier file's entry with this one.
      document->file_name = names.TakeFreeInPlaceOf(name);
      storedAs(given, document->file_name, "its name is taken by an earlier file in the pack");
    }
    // Taken from file_name again, since a branch above may have replaced it. Only the part without
    // the directory becomes the entry name, so only that part is compared.
    stored.Take(FileNameWithoutDirectory(document->file_name));
  }
}

std::string TPack::WritePackWith(const std::function<std::string()>& envelopeText) {
  NameEntries();
  const std::string envelope = envelopeText();
  // The entries hold views of envelope and of each Content, so these must stay unchanged until the
  // archive is finished. The envelope comes first because AddPackEntry starts a new archive on its
  // name.
  std::vector<std::pair<std::string, std::string_view>> entries{
      {std::string(kEnvelopeEntry), envelope}};
  auto add = [&entries](const TDocument& document) {
    entries.emplace_back(FileNameWithoutDirectory(document.file_name), document.Content);
  };
  // The same condition as in NameEntries, so no entry without a name is added here.
  if (!GetDocument().file_name.empty()) add(GetDocument());
  TAttachments& attachments = GetAttachments();
  for (size_t i = 0; i < attachments.Count(); ++i) add(attachments.Items(i));

  std::string archive;
  if (!WriteInOneGo(archive, entries)) {
    // Drops whatever the failed pass left before the entries are added again from the start.
    archive.clear();
    for (const auto& [name, source] : entries) AddPackEntry(archive, name, source);
  }
  return archive;
}

// The archive that adding the entries one by one with AddPackEntry would leave, built in a
// single pass: reopening the archive for every entry makes libzip read its whole directory
// again each time. False when the archive could not be finished; the caller then adds the
// entries one by one, each failure shown on its own.
bool TPack::WriteInOneGo(std::string& archive,
                         const std::vector<std::pair<std::string, std::string_view>>& entries) {
  try {
    TQuvZip zip;
    zip.OpenArchive(archive, true);
    for (const auto& [name, source] : entries) {
      try {
        zip.AddEntryInPlace(name, source);
      } catch (const std::exception& e) {
        // An entry that fails here is reported and left out while the others still go in, and the
        // result is still true. Only a failure to open or close the archive leads to the fallback.
        ShowMessage(e.what());
      }
    }
    zip.CloseArchive();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void TPack::AddPackEntry(std::string& archive, const std::string& entryName,
                         std::string_view source) {
  try {
    TQuvZip zip;
    // Starting anew discards what archive held, so the envelope has to be added before the
    // documents; "a.pdf" added afterwards opens the existing octets and extends them.
    zip.OpenArchive(archive, entryName == "envelope.xml" || entryName == "envelope.env");
    zip.AddEntry(entryName, source);
    zip.CloseArchive();
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}

AnsiString TPack::GetParamValue(AnsiStringView name) const {
  const TParams& params = Envelope.Header.params;
  for (size_t i = 0; i < params.Count(); ++i) {
    // The first match wins when names repeat. An empty result can mean a missing parameter or one
    // with an empty value.
    if (params.Items(i).Name == name) return params.Items(i).Value;
  }
  return {};
}

void TPack::AddParam(Node node, AnsiStringView name, AnsiStringView source) {
  // The node decides what source means: with source "DocId", a node gives the text of its DocId
  // child, and a null node gives the literal text "DocId".
  std::string value = node ? ChildText(node, source) : std::string(source);
  if (name.empty() || value.empty()) return;
  GetHeader().GetParams().Add(TParam(std::string(name), std::move(value)));
}

}  // namespace eolvestra
