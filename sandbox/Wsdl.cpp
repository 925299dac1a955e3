/*
 * Builds the WSDL text by joining strings, with the operation table from Operations() as the
 * source for each section. Schema, Messages, PortType and Binding walk that table separately and
 * refer to each other by name alone: an operation's name, with "Request" or "Response" added, ties
 * schema element, message, port type and binding together. A suffix or part name changed in one
 * section must therefore be changed in the others, or the references dangle.
 */
#include "Wsdl.h"

#include "Contract.h"
#include "SoapMessage.h"

namespace eolvestra::sandbox {
namespace {

// The switch has no default, so a compiler can warn when a ValueType is added without a case. Text
// leaves the switch and takes the return at the end.
const char* XsdType(ValueType type) {
  switch (type) {
    case ValueType::Integer:
      return "xsd:int";
    case ValueType::Boolean:
      return "xsd:boolean";
    case ValueType::Text:
      break;
  }
  return "xsd:string";
}

// children is finished markup and goes in unescaped, and name must already be a valid XML name.
// Without children an empty sequence is written, so an operation without parameters still has its
// element.
std::string ElementDecl(std::string_view name, std::string_view children) {
  return "   <xsd:element name=\"" + std::string(name) + "\">\n    <xsd:complexType>\n" +
         (children.empty()
              ? std::string("     <xsd:sequence/>\n")
              : "     <xsd:sequence>\n" + std::string(children) + "     </xsd:sequence>\n") +
         "    </xsd:complexType>\n   </xsd:element>\n";
}

// Text alone may be sent as nil. No minOccurs is given, so by the XML Schema default each member
// must appear exactly once.
std::string Member(std::string_view name, ValueType type) {
  return "      <xsd:element name=\"" + std::string(name) + "\" type=\"" + XsdType(type) + "\"" +
         (type == ValueType::Text ? " nillable=\"true\"" : "") + "/>\n";
}

// Each operation yields two elements: for one named "ping", "ping" holds the parameters and
// "pingResponse" holds a single "pingReturn" of the result type. The qualified form puts the
// members in the target namespace as well.
std::string Schema(std::string_view ns) {
  std::string xml = "  <xsd:schema elementFormDefault=\"qualified\" targetNamespace=\"" +
                    XmlEscape(ns, true) + "\">\n";
  for (const Operation& op : Operations()) {
    std::string members;
    for (const Parameter& p : op.parameters) members += Member(p.name, p.type);
    xml += ElementDecl(op.name, members);
    std::string name(op.name);
    xml += ElementDecl(name + "Response", Member(name + "Return", op.result));
  }
  return xml + "  </xsd:schema>\n";
}

// Attachments travel as a MIME part beside the envelope, so their messages name a
// second part that the SOAP body leaves out.
constexpr const char* kDocumentPart = "document";

// The attachment field holds one value, so an operation carries a document on one side at most.
bool Carries(const Operation& op, bool request) {
  return op.attachment == (request ? Attachment::Request : Attachment::Answer);
}

// The "impl:" prefix is bound to the target namespace in BuildWsdl, the same one Schema declares
// its elements in, so element must be a name Schema writes.
std::string Message(const std::string& name, std::string_view element, bool document) {
  std::string xml = " <wsdl:message name=\"" + name +
                    "\">\n  <wsdl:part name=\"parameters\" element=\"impl:" + std::string(element) +
                    "\"/>\n";
  if (document) {
    xml += "  <wsdl:part name=\"" + std::string(kDocumentPart) + "\" type=\"xsd:base64Binary\"/>\n";
  }
  return xml + " </wsdl:message>\n";
}

std::string Messages() {
  std::string xml;
  for (const Operation& op : Operations()) {
    std::string name(op.name);
    xml += Message(name + "Request", name, Carries(op, true));
    xml += Message(name + "Response", name + "Response", Carries(op, false));
  }
  return xml;
}

std::string PortType() {
  std::string xml = " <wsdl:portType name=\"EOlvestra_SEI\">\n";
  for (const Operation& op : Operations()) {
    // Input before output makes this a request-response operation in WSDL 1.1. The summary is free
    // text and is escaped; the operation name goes in as it stands.
    std::string name(op.name);
    xml += "  <wsdl:operation name=\"" + name + "\">\n   <wsdl:documentation>" +
           XmlEscape(op.summary) + "</wsdl:documentation>\n   <wsdl:input message=\"impl:" + name +
           "Request\" name=\"" + name + "Request\"/>\n   <wsdl:output message=\"impl:" + name +
           "Response\" name=\"" + name + "Response\"/>\n  </wsdl:operation>\n";
  }
  return xml + " </wsdl:portType>\n";
}

// One side of an operation in the binding: a literal body, or the WSDL 1.1 MIME binding
// with the body first and the document second.
std::string BoundMessage(const char* side, const std::string& name, bool document) {
  // The name must equal that of the matching input or output in PortType. With a document,
  // parts="parameters" limits the SOAP body to the first part; a plain message has just that part,
  // so the attribute can be left out.
  std::string xml = "   <wsdl:" + std::string(side) + " name=\"" + name + "\">\n";
  if (!document) {
    xml += "    <wsdlsoap:body use=\"literal\"/>\n";
  } else {
    xml +=
        "    <mime:multipartRelated>\n     <mime:part>\n"
        "      <wsdlsoap:body parts=\"parameters\" use=\"literal\"/>\n     </mime:part>\n"
        "     <mime:part>\n      <mime:content part=\"" +
        std::string(kDocumentPart) +
        "\" type=\"application/octet-stream\"/>\n     </mime:part>\n"
        "    </mime:multipartRelated>\n";
  }
  return xml + "   </wsdl:" + side + ">\n";
}

std::string Binding() {
  std::string xml =
      " <wsdl:binding name=\"EOlvestraSoapBinding\" type=\"impl:EOlvestra_SEI\">\n"
      "  <wsdlsoap:binding style=\"document\" "
      "transport=\"http://schemas.xmlsoap.org/soap/http\"/>\n";
  for (const Operation& op : Operations()) {
    // The soapAction is the bare operation name, without the namespace.
    std::string name(op.name);
    xml += "  <wsdl:operation name=\"" + name + "\">\n   <wsdlsoap:operation soapAction=\"" + name +
           "\"/>\n" + BoundMessage("input", name + "Request", Carries(op, true)) +
           BoundMessage("output", name + "Response", Carries(op, false)) + "  </wsdl:operation>\n";
  }
  return xml + " </wsdl:binding>\n";
}

}  // namespace

// Both arguments come in unescaped. Schema gets the raw namespace rather than ns because it
// escapes the value itself; passing ns would escape an ampersand twice. The prefixes used by all
// the sections are declared on the root element here.
std::string BuildWsdl(std::string_view serviceNamespace, std::string_view location) {
  std::string ns = XmlEscape(serviceNamespace, true);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<wsdl:definitions targetNamespace=\"" +
         ns + "\" xmlns:impl=\"" + ns +
         "\" xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
         "xmlns:wsdlsoap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
         "xmlns:mime=\"http://schemas.xmlsoap.org/wsdl/mime/\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n <wsdl:types>\n" +
         Schema(serviceNamespace) + " </wsdl:types>\n" + Messages() + PortType() + Binding() +
         " <wsdl:service name=\"EOlvestraService\">\n  <wsdl:port "
         "binding=\"impl:EOlvestraSoapBinding\" "
         "name=\"EOlvestra\">\n   <wsdlsoap:address location=\"" +
         XmlEscape(location, true) +
         "\"/>\n  </wsdl:port>\n </wsdl:service>\n</wsdl:definitions>\n";
}

}  // namespace eolvestra::sandbox
