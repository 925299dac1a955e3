' exchange.vbs USER TAXNUMBER OUT_DIR
' A whole document exchange through the registered eOlvestraSOAP.dll, then the three pack
' builders: what scripts/exchange.sh does through the command-line host. Run it in this
' folder (the envelope names its files relative to it):
'   cscript //nologo exchange.vbs ana 12345678 C:\exchange
' The password comes from the environment variable EOLVESTRA_EXCHANGE_PASSWORD, so that it
' stays out of the process list; the service host from the deployment settings (for
' example EOLVESTRA_TEST_HOST=127.0.0.1:18089). Ends with "exchange: all steps done" or
' "exchange: FAILED: ..." and the exit code 1.
Option Explicit
Dim args, user, password, tax, out, f, p, guid, id, list, text, coded, back, version
Set args = WScript.Arguments
user = args(0) : tax = args(1) : out = args(2)
password = CreateObject("WScript.Shell").Environment("PROCESS")("EOLVESTRA_EXCHANGE_PASSWORD")

Sub Fail(what)
  WScript.Echo "exchange: FAILED: " & what
  WScript.Echo "SENTINEL-EXCHANGE-END"
  WScript.Quit 1
End Sub

' After each call: a failure ends the run with the library's message.
Sub Done(what)
  If Err.Number <> 0 Then Fail what & ": " & Err.Description
End Sub

Sub Stepped(name, detail)
  WScript.Echo Left(name & Space(26), 26) & " " & detail
End Sub

On Error Resume Next
Set f = CreateObject("eOlvestraSOAP.eOlvestraFunc") : Done "CreateObject"
Set p = CreateObject("eOlvestraSOAP.eOlvestraPack") : Done "CreateObject"

f.login user, password, guid : Done "login"
If guid = "" Then Fail "login gave no session"
Stepped "login", "session opened"

f.sendDocumentFN "invoice.xml", "0", id : Done "sendDocumentFN"
If Not IsNumeric(id) Then Fail "sendDocumentFN answered '" & id & "', not a document number"
Stepped "sendDocumentFN", "invoice.xml stored as document " & id

f.getDocumentListUnaccepted tax, "", list : Done "getDocumentListUnaccepted"
If InStr(list, "id=""" & id & """") = 0 Then Fail "document " & id & " is not in the unaccepted list: " & list
Stepped "getDocumentListUnaccepted", list

f.receiveDocumentFN CLng(id), out & "\received-invoice.xml" : Done "receiveDocumentFN"
Stepped "receiveDocumentFN", "document " & id & " -> " & out & "\received-invoice.xml"

f.receiveDocumentCommit CLng(id), True : Done "receiveDocumentCommit"
f.getDocumentListUnaccepted tax, "", list : Done "getDocumentListUnaccepted"
If InStr(list, "id=""" & id & """") > 0 Then Fail "document " & id & " is still unaccepted after the commit"
Stepped "receiveDocumentCommit", "document " & id & " accepted"

f.version version : Done "version"
Stepped "version", version

text = "Racun 2026-0042: 1220,00 EUR"
coded = f.zakodiraj(text, "exchange-key") : Done "zakodiraj"
back = f.odkodiraj(coded, "exchange-key") : Done "odkodiraj"
If back <> text Then Fail "odkodiraj did not give back the coded text"
Stepped "zakodiraj / odkodiraj", """" & text & """ -> """ & coded & """ -> back again"

p.setEnvelopeFN "envelope.xml" : Done "setEnvelopeFN"
p.addAttachmentFN "delivery-note.txt" : Done "addAttachmentFN"
p.getPackFN out & "\pack.zip" : Done "getPackFN"
Stepped "own-format pack", out & "\pack.zip"

p.setHalcomEnvelopeFN "halcom-envelope.xml", "", "", "" : Done "setHalcomEnvelopeFN"
p.getHalcomPackFN out & "\halcom-pack.zip" : Done "getHalcomPackFN"
Stepped "Halcom pack", out & "\halcom-pack.zip"

p.setHalcomEnvelopeIclFN "halcom-envelope.xml", "", "", "" : Done "setHalcomEnvelopeIclFN"
p.getHalcomIclPackFN out & "\halcom-icl-pack.zip" : Done "getHalcomIclPackFN"
Stepped "Halcom Icl pack", out & "\halcom-icl-pack.zip"

WScript.Echo "exchange: all steps done"
WScript.Echo "SENTINEL-EXCHANGE-END"
WScript.Quit 0
