"""Writes the packs whose document entry name is stored in an 8-bit code page without the
zip's UTF-8 flag, as older Windows zip kits store it. The envelope names the document in
UTF-8 as every envelope does. Run from this folder: python3 make_codepage_packs.py"""
import zipfile

# (file, code page, document name); the zip format's own code page 437 has no "č".
PACKS = [
    ("cp852_pack.zip", "cp852", "račun.xml"),
    ("cp1250_pack.zip", "cp1250", "račun.xml"),
    ("cp437_pack.zip", "cp437", "raçun.xml"),
]

for file, code_page, name in PACKS:
    raw = name.encode(code_page)
    placeholder = "#" * len(raw)  # ASCII, so Python stores it without the UTF-8 flag
    envelope = (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<envelope><header><id>CP</id></header>"
        f"<document><file_name>{name}</file_name></document></envelope>\r\n"
    )
    with zipfile.ZipFile(file, "w", zipfile.ZIP_DEFLATED) as pack:
        pack.writestr("envelope.xml", envelope.encode("utf-8"))
        pack.writestr(placeholder, f"<racun>{code_page}</racun>")
    octets = open(file, "rb").read()
    # The name stands in the local header and in the central directory; no checksum covers it.
    assert octets.count(placeholder.encode()) == 2
    open(file, "wb").write(octets.replace(placeholder.encode(), raw))
