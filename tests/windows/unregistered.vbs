' unregistered.vbs - once unregistered, CreateObject of either ProgID fails (VBScript
' reports a class that is not registered as its error 429).
Dim failures, progId, o
failures = 0
On Error Resume Next
For Each progId In Array("eOlvestraSOAP.eOlvestraFunc", "eOlvestraSOAP.eOlvestraPack")
  Err.Clear
  Set o = CreateObject(progId)
  If Err.Number = 429 Then
    WScript.Echo "PASS [vbs] CreateObject " & progId & " fails once unregistered"
  Else
    WScript.Echo "FAIL [vbs] CreateObject " & progId & " after unregistering: 0x" & Hex(Err.Number)
    failures = failures + 1
  End If
Next
On Error GoTo 0
WScript.Echo "SENTINEL-VBS-END"
WScript.Quit failures
