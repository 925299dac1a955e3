/* TrustRoot.exe CERTIFICATE.pem
 * Adds the certificate to the machine's trusted root store, as an administrator would with
 * the certificates console; Wine has no certutil. Exit status 0 when it is there. */
#include <windows.h>
#include <wincrypt.h>
#include <stdio.h>
#include <stdlib.h>

int wmain(int argc, wchar_t** argv) {
  FILE* file = NULL;
  char pem[65536];
  size_t length = 0;
  BYTE der[16384];
  DWORD size = sizeof der;
  HCERTSTORE root = NULL;
  BOOL added = FALSE;
  if (argc != 2) {
    fwprintf(stderr, L"usage: TrustRoot CERTIFICATE.pem\n");
    return 2;
  }
  file = _wfopen(argv[1], L"rb");
  if (file != NULL) {
    length = fread(pem, 1, sizeof pem, file);
    fclose(file);
  }
  if (length == 0 || length == sizeof pem ||
      !CryptStringToBinaryA(pem, (DWORD)length, CRYPT_STRING_BASE64HEADER, der, &size, NULL,
                            NULL)) {
    fwprintf(stderr, L"TrustRoot: %ls holds no PEM certificate\n", argv[1]);
    return 1;
  }
  root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (root != NULL) {
    added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der, size,
                                             CERT_STORE_ADD_REPLACE_EXISTING, NULL);
    CertCloseStore(root, 0);
  }
  if (!added) {
    fwprintf(stderr, L"TrustRoot: not added (error %lu)\n", (unsigned long)GetLastError());
    return 1;
  }
  return 0;
}
