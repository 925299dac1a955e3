"""PEP 517 backend for the pure-Python eolvestrasoap package.

pip builds in an isolated environment and would download any backend it is told to need;
this one is in the tree and uses only the standard library, so installing works offline.
It writes a py3-none-any wheel of the eolvestrasoap package and a matching sdist.
"""
import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile

NAME = "eolvestrasoap"
SUMMARY = "Python interface to the eOlvestraSOAP library (ctypes over its C ABI)"
REQUIRES_PYTHON = ">=3.8"
HERE = os.path.dirname(os.path.abspath(__file__))


def _version():
    with open(os.path.join(HERE, NAME, "__init__.py"), encoding="utf-8") as f:
        return re.search(r'^__version__ = "([^"]+)"', f.read(), re.M).group(1)


def _metadata():
    with open(os.path.join(HERE, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {_version()}\nSummary: {SUMMARY}\n"
            f"Requires-Python: {REQUIRES_PYTHON}\n"
            f"Description-Content-Type: text/markdown\n\n{readme}")


def _package_files():
    folder = os.path.join(HERE, NAME)
    # py.typed tells type checkers that the package's hints are meant for them.
    return sorted(f"{NAME}/{name}" for name in os.listdir(folder)
                  if name.endswith(".py") or name == "py.typed")


def _record_line(path, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{path},sha256={digest},{len(data)}"


def _dist_info():
    return f"{NAME}-{_version()}.dist-info"


def _dist_info_files():
    wheel = "Wheel-Version: 1.0\nGenerator: build_backend\nRoot-Is-Purelib: true\nTag: py3-none-any\n"
    return {f"{_dist_info()}/METADATA": _metadata().encode(), f"{_dist_info()}/WHEEL": wheel.encode()}


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    for path, data in _dist_info_files().items():
        target = os.path.join(metadata_directory, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)
    return _dist_info()


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    filename = f"{NAME}-{_version()}-py3-none-any.whl"
    files = {}
    for path in _package_files():
        with open(os.path.join(HERE, path), "rb") as f:
            files[path] = f.read()
    files.update(_dist_info_files())
    record = f"{_dist_info()}/RECORD"
    lines = [_record_line(path, data) for path, data in files.items()] + [f"{record},,"]
    files[record] = ("\n".join(lines) + "\n").encode()
    with zipfile.ZipFile(os.path.join(wheel_directory, filename), "w", zipfile.ZIP_DEFLATED) as z:
        for path, data in files.items():
            z.writestr(path, data)
    return filename


def build_sdist(sdist_directory, config_settings=None):
    root = f"{NAME}-{_version()}"
    filename = f"{root}.tar.gz"
    sources = ["pyproject.toml", "build_backend.py", "README.md"] + _package_files()
    with tarfile.open(os.path.join(sdist_directory, filename), "w:gz", format=tarfile.PAX_FORMAT) as tar:
        for path in sources:
            tar.add(os.path.join(HERE, path), f"{root}/{path}")
        info = tarfile.TarInfo(f"{root}/PKG-INFO")
        data = _metadata().encode()
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))
    return filename
