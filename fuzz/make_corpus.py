#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz program into fuzz/corpus/<program>/."""
import io
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

ENVELOPE = (
    '<?xml version="1.0" encoding="UTF-8"?>\r\n<envelope><header><id>ID-1</id>'
    '<from><e_address>a@x</e_address><e_location>C:SI1</e_location><physical_address>'
    '<name>N</name><address>A</address><po_code>1000</po_code><po>L</po><country>SI</country>'
    '</physical_address></from><to><e_address>b@x</e_address></to><subject>S</subject>'
    '<params><param name="p1">v1</param><param name="p2">v2</param></params>'
    '<status>new</status></header><document><external_id>E</external_id><type>t</type>'
    '<format>xml</format><file_name>doc.xml</file_name><description>d</description>'
    '</document><attachments><document><file_name>a.pdf</file_name><format>pdf</format>'
    '</document></attachments></envelope>\r\n')

HALCOM = (
    '<?xml version="1.0"?><envelope><send_data><issuer_id><tax_id>12345678</tax_id>'
    '<account_id>ia</account_id><issuer_name>I</issuer_name><issuer_address>S</issuer_address>'
    '<issuer_city>L</issuer_city><email_id>i@x</email_id></issuer_id><recipient_id>'
    '<tax_id>87654321</tax_id><recipient_name>R</recipient_name><msisdn>386</msisdn>'
    '</recipient_id><send_type>st</send_type></send_data><doc_data><external_doc_id>EXT'
    '</external_doc_id><doc_id>D1</doc_id><doc_type>INV</doc_type></doc_data><payment_data>'
    '<ammount>100.00</ammount><currency>EUR</currency></payment_data><attachments>'
    '<attachment><filename>a.pdf</filename><type>pdf</type></attachment><attachment>'
    '<filename>b.xml</filename><type>xml</type></attachment></attachments></envelope>')

SOAP_NS = 'http://schemas.xmlsoap.org/soap/envelope/'


def soap(body):
    return ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><soap:Body>%s'
            '</soap:Body></soap:Envelope>' % (SOAP_NS, body))


def zipped(entries, method=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', method) as z:
        for name, data in entries:
            z.writestr(name, data)
    return out.getvalue()


def multipart(boundary, envelope, attachment, close=True):
    d = '------=_' + boundary
    text = ('%s\r\nContent-Type: text/xml\r\nContent-ID: <env>\r\n\r\n%s\r\n%s\r\n'
            'Content-Type: application/octet-stream\r\n\r\n%s\r\n' % (d, envelope, d, attachment))
    return text + (d + '--\r\n' if close else '')


def write(target, cases):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    for name, data in cases.items():
        if isinstance(data, str):
            data = data.encode('utf-8')
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


result = soap('<ns1:sendDocumentResponse xmlns:ns1="urn:x"><return>OK</return>'
              '</ns1:sendDocumentResponse>')
fault = soap('<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Bad</faultstring>'
             '<faultactor>a</faultactor><detail><x>1</x></detail></soap:Fault>')

write('fuzz_multipart', {
    'two_parts': multipart('Part_1', result, 'DOCUMENT OCTETS'),
    'unclosed': multipart('Part_2', result, 'X', close=False),
    'bare_lf': multipart('B', result, 'Y').replace('\r\n', '\n'),
    'plain': result,
})
write('fuzz_soap_response', {
    'result': b'\x00' + result.encode(),
    'fault': b'\x00' + fault.encode(),
    'nil': b'\x00' + soap('<r><return xsi:nil="true"/></r>').encode(),
    'empty_body': b'\x00' + soap('').encode(),
    'mime': b'\x03abc' + ('--abc\r\nContent-Type: text/xml\r\n\r\n%s\r\n--abc--\r\n'
                          % result).encode(),
})
write('fuzz_parse_envelope', {
    'full': ENVELOPE,
    'bom_utf8': b'\xef\xbb\xbf' + ENVELOPE.encode(),
    'utf16': ENVELOPE.replace('UTF-8', 'UTF-16').encode('utf-16'),
    'cp1250': '<?xml version="1.0" encoding="windows-1250"?><envelope><header><subject>'
              '\u010d\u0161\u017e</subject></header></envelope>'.encode('cp1250'),
})
write('fuzz_halcom_envelope', {
    'full': HALCOM,
    'xml_main': HALCOM.replace('a.pdf', 'c.txt'),
    'missing_entry': HALCOM.replace('b.xml', 'gone.xml'),
    'other_root': '<send_data><issuer_id><tax_id>1</tax_id></issuer_id></send_data>',
})
write('fuzz_read_pack', {
    'full': zipped([('envelope.xml', ENVELOPE), ('doc.xml', '<d/>'), ('a.pdf', 'PDF')]),
    'stored': zipped([('envelope.xml', ENVELOPE), ('doc.xml', '<d/>'), ('a.pdf', 'P')],
                     zipfile.ZIP_STORED),
    'missing_entry': zipped([('envelope.xml', ENVELOPE)]),
    'empty_zip': zipped([]),
})
write('fuzz_decode_text', {
    'short_key': b'\x03abcmnopabcdefghijklmnop',
    'long_key': b'\x10' + b'0123456789abcdef' + b'ahbgcfde' * 8,
    'odd': b'\x01kabc',
})
