' surface.vbs MODE USER PASSWORD TAXNUMBER WORK_DIR TEXT
' Every method of both objects from VBScript, against the sandbox named by the deployment
' settings (EOLVESTRA_TEST_HOST, and for MODE https EOLVESTRA_CA_BUNDLE and an untrusted
' EOLVESTRA_PRODUCTION_HOST). TEXT is a non-ASCII text (this VBScript has no ChrW). The
' current directory is WORK_DIR, which holds the example files. Prints PASS/FAIL lines,
' "N passed, N failed" and a sentinel; the exit code is the number of failures.
Option Explicit
Dim passed, failed, args, mode, user, password, tax, work, text, fso
Dim f, p, r, r2, id, guid, n, b64
passed = 0 : failed = 0
Set args = WScript.Arguments
mode = args(0) : user = args(1) : password = args(2) : tax = args(3) : work = args(4)
text = args(5)
Set fso = CreateObject("Scripting.FileSystemObject")

Sub Check(name, ok, detail)
  If ok Then
    passed = passed + 1 : WScript.Echo "PASS [vbs " & mode & "] " & name
  Else
    failed = failed + 1 : WScript.Echo "FAIL [vbs " & mode & "] " & name & " : " & detail
  End If
End Sub

Function ErrText()
  ErrText = "Err.Number=0x" & Hex(Err.Number) & " Source=" & Err.Source & " Description=" & Err.Description
End Function

Function FileText(path)
  FileText = ""
  If fso.FileExists(path) Then
    If fso.GetFile(path).Size > 0 Then FileText = fso.OpenTextFile(path).ReadAll
  End If
End Function

' A call that must succeed: no error, and the condition holds.
Sub Expect(name, ok, detail)
  Check name, Err.Number = 0 And ok, detail & " " & ErrText()
  Err.Clear
End Sub

' A call that must fail with the automation error and a description starting with `start`.
Sub ExpectError(name, start)
  Check name, Err.Number = &H8000FFFF And InStr(Err.Description, start) = 1, ErrText()
  Err.Clear
End Sub

On Error Resume Next
Set f = CreateObject("eOlvestraSOAP.eOlvestraFunc")
Expect "CreateObject eOlvestraSOAP.eOlvestraFunc", IsObject(f), ""
Set p = CreateObject("eOlvestraSOAP.eOlvestraPack")
Expect "CreateObject eOlvestraSOAP.eOlvestraPack", IsObject(p), ""
If Not IsObject(f) Or Not IsObject(p) Then
  WScript.Echo "SENTINEL-VBS-END"
  WScript.Quit 100
End If

' ---- the function object
f.useTest "1"
Expect "useTest", True, ""
If mode = "https" Then f.useSSL "True" Else f.useSSL "0"
Expect "useSSL", True, ""
f.version r
Expect "version", InStr(r, "eolvestra-sandbox") > 0, r
f.login user, password, guid
Expect "login: GUID as an out parameter", Len(guid) > 0, guid
f.checkGUID guid, r
Expect "checkGUID", r = "0", r
f.sendDocument "<Invoice>vbs</Invoice>", "", id
Expect "sendDocument", IsNumeric(id), id
f.getDocumentListUnaccepted tax, "", r
Expect "getDocumentListUnaccepted", InStr(r, "id=""" & id & """") > 0, r
f.receiveDocumentFN CLng(id), work & "\vbs-received.xml"
Expect "receiveDocumentFN", FileText(work & "\vbs-received.xml") = "<Invoice>vbs</Invoice>", ""
f.receiveDocumentCommit CLng(id), True
Expect "receiveDocumentCommit", True, ""
f.getDocumentList tax, "", r
Expect "getDocumentList", InStr(r, "id=""" & id & """") > 0, r
f.sendDocumentFN work & "\invoice.xml", "1", id
Expect "sendDocumentFN", IsNumeric(id), id
WScript.Echo "INFO for-jscript docId=" & id
f.getMyRoles r
Expect "getMyRoles", InStr(r, "<roles") = 1, r
f.getMyRolesByApp "eOlvestra", r
Expect "getMyRolesByApp", InStr(r, "<roles") = 1, r
b64 = "PEludm9pY2UvPg=="
f.getDocumentTypeAndFormat b64, r
Expect "getDocumentTypeAndFormat", InStr(r, "<docFormat>XML</docFormat>") > 0, r
f.transformDocument b64, "XML", r
Expect "transformDocument", r = b64, r
f.transformDocumentByType b64, "Invoice", "XML", "XML", r
Expect "transformDocumentByType", r = b64, r
f.findELocations "", r
Expect "findELocations", InStr(r, "<eLocations") = 1, r
f.getELocationByELocationId "C:SI" & tax, r
Expect "getELocationByELocationId", InStr(r, "<eLocation") = 1, r
f.isUserEDIEnabled user, password, tax, n
Expect "isUserEDIEnabled: a Long out parameter", TypeName(n) = "Long", TypeName(n)
f.isCompanyEDIEnabled tax, r
Expect "isCompanyEDIEnabled", Len(r) > 0, r
r = f.zakodiraj(text, "key")
r2 = f.odkodiraj(r, "key")
Expect "zakodiraj / odkodiraj as return values, non-ASCII text", r <> text And r2 = text, r & " / " & r2
f.changePassword password, password & "-2"
f.login user, password & "-2", guid
f.changePassword password & "-2", password
Expect "changePassword", Len(guid) > 0, ""

f.useSSL "yes"
Check "a failure: Err.Number 0x8000FFFF, the message, the ProgID", _
      Err.Number = &H8000FFFF And Err.Description = "'yes' is not a valid boolean value" And _
      Err.Source = "eOlvestraSOAP.eOlvestraFunc", ErrText()
Err.Clear
f.sendDocumentFN work & "\missing.xml", "0", r
ExpectError "sendDocumentFN of a missing file", "Cannot open file"
f.receiveDocumentFN 999999, work & "\never.xml"
Check "receiveDocumentFN of an unknown document: an error, no file", _
      Err.Number = &H8000FFFF And Not fso.FileExists(work & "\never.xml"), ErrText()
Err.Clear

f.receiveDocumentFN "not a number", work & "\never.xml"
Check "a text for a long: Type mismatch (13), no call", Err.Number = 13 And _
      Not fso.FileExists(work & "\never.xml"), ErrText()
Err.Clear
f.useSSL p
Check "an object for a text: Type mismatch (13)", Err.Number = 13, ErrText()
Err.Clear

If mode = "https" Then
  ' The production host is a server whose certificate the CA file does not vouch for.
  f.useTest "0"
  f.version r
  Check "https: an untrusted server is refused", Err.Number = &H8000FFFF And _
        (InStr(LCase(Err.Description), "certificate") > 0 Or InStr(Err.Description, "SSL") > 0), ErrText()
  Err.Clear
  f.useTest "1"
End If

' ---- the pack object
p.getPackFN work & "\vbs-none.zip"
ExpectError "getPackFN before any pack", ""
p.setEnvelopeFN work & "\envelope.xml"
Expect "setEnvelopeFN", True, ""
p.addAttachmentFN work & "\delivery-note.txt"
Expect "addAttachmentFN", True, ""
p.getPackFN work & "\vbs-pack.zip"
Expect "getPackFN", fso.FileExists(work & "\vbs-pack.zip"), ""
p.setPackFN work & "\linux-pack.zip"
Expect "setPackFN of a pack written on Linux", True, ""
p.addDocumentFN work & "\invoice.xml"
Expect "addDocumentFN", True, ""
p.getPackFN work & "\vbs-repack.zip"
Expect "getPackFN of the pack read", fso.FileExists(work & "\vbs-repack.zip"), ""
p.setHalcomEnvelopeFN work & "\halcom-envelope.xml", "", "", ""
Expect "setHalcomEnvelopeFN", True, ""
p.getHalcomPackFN work & "\vbs-halcom.zip"
Expect "getHalcomPackFN", fso.FileExists(work & "\vbs-halcom.zip"), ""
p.setHalcomPackFN work & "\vbs-halcom.zip"
Expect "setHalcomPackFN", True, ""
p.getHalcomPackFN work & "\vbs-halcom-again.zip"
Expect "getHalcomPackFN of the Halcom pack read", fso.FileExists(work & "\vbs-halcom-again.zip"), ""
p.setHalcomEnvelopeIclFN work & "\halcom-envelope.xml", "", "", ""
Expect "setHalcomEnvelopeIclFN", True, ""
p.getHalcomIclPackFN work & "\vbs-icl.zip"
Expect "getHalcomIclPackFN", fso.FileExists(work & "\vbs-icl.zip"), ""
p.setEnvelopeFN work & "\missing-envelope.xml"
ExpectError "setEnvelopeFN of a missing file", "Cannot open file"

On Error GoTo 0
WScript.Echo passed & " passed, " & failed & " failed"
WScript.Echo "SENTINEL-VBS-END"
WScript.Quit failed
