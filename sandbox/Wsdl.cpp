#include "Wsdl.h"

#include "Contract.h"
#include "SoapMessage.h"

namespace eolvestra::sandbox {
namespace {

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

std::string ElementDecl(std::string_view name, std::string_view children) {
  return "   <xsd:element name=\"" + std::string(name) + "\">\n    <xsd:complexType>\n" +
         (children.empty()
              ? std::string("     <xsd:sequence/>\n")
              : "     <xsd:sequence>\n" + std::string(children) + "     </xsd:sequence>\n") +
         "    </xsd:complexType>\n   </xsd:element>\n";
}

std::string Member(std::string_view name, ValueType type) {
  return "      <xsd:element name=\"" + std::string(name) + "\" type=\"" + XsdType(type) + "\"" +
         (type == ValueType::Text ? " nillable=\"true\"" : "") + "/>\n";
}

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

std::string Messages() {
  std::string xml;
  for (const Operation& op : Operations()) {
    std::string name(op.name);
    xml += " <wsdl:message name=\"" + name +
           "Request\">\n  <wsdl:part name=\"parameters\" "
           "element=\"impl:" +
           name + "\"/>\n </wsdl:message>\n";
    xml += " <wsdl:message name=\"" + name +
           "Response\">\n  <wsdl:part name=\"parameters\" "
           "element=\"impl:" +
           name + "Response\"/>\n </wsdl:message>\n";
  }
  return xml;
}

std::string PortType() {
  std::string xml = " <wsdl:portType name=\"EOlvestra_SEI\">\n";
  for (const Operation& op : Operations()) {
    std::string name(op.name);
    xml += "  <wsdl:operation name=\"" + name + "\">\n   <wsdl:input message=\"impl:" + name +
           "Request\" name=\"" + name + "Request\"/>\n   <wsdl:output message=\"impl:" + name +
           "Response\" name=\"" + name + "Response\"/>\n  </wsdl:operation>\n";
  }
  return xml + " </wsdl:portType>\n";
}

std::string Binding() {
  std::string xml =
      " <wsdl:binding name=\"EOlvestraSoapBinding\" type=\"impl:EOlvestra_SEI\">\n"
      "  <wsdlsoap:binding style=\"document\" "
      "transport=\"http://schemas.xmlsoap.org/soap/http\"/>\n";
  for (const Operation& op : Operations()) {
    std::string name(op.name);
    xml += "  <wsdl:operation name=\"" + name + "\">\n   <wsdlsoap:operation soapAction=\"" + name +
           "\"/>\n   <wsdl:input name=\"" + name +
           "Request\">\n    <wsdlsoap:body use=\"literal\"/>\n   </wsdl:input>\n"
           "   <wsdl:output name=\"" +
           name +
           "Response\">\n    <wsdlsoap:body use=\"literal\"/>\n   </wsdl:output>\n"
           "  </wsdl:operation>\n";
  }
  return xml + " </wsdl:binding>\n";
}

}  // namespace

std::string BuildWsdl(std::string_view serviceNamespace, std::string_view location) {
  std::string ns = XmlEscape(serviceNamespace, true);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<wsdl:definitions targetNamespace=\"" +
         ns + "\" xmlns:impl=\"" + ns +
         "\" xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
         "xmlns:wsdlsoap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n <wsdl:types>\n" +
         Schema(serviceNamespace) + " </wsdl:types>\n" + Messages() + PortType() + Binding() +
         " <wsdl:service name=\"EOlvestraService\">\n  <wsdl:port "
         "binding=\"impl:EOlvestraSoapBinding\" "
         "name=\"EOlvestra\">\n   <wsdlsoap:address location=\"" +
         XmlEscape(location, true) +
         "\"/>\n  </wsdl:port>\n </wsdl:service>\n</wsdl:definitions>\n";
}

}  // namespace eolvestra::sandbox
