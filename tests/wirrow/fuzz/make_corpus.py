#!/usr/bin/env python3
"""Writes the seed corpora of the wirrow fuzz targets (run from any folder; needs the openssl CLI)."""
import plistlib
import struct
import subprocess
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent


def write(target, name, data):
    folder = HERE / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def pem_pair(work, name, subject, issuer=None):
    key = work / f"{name}.key"
    cert = work / f"{name}.pem"
    subprocess.run(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", key], check=True)
    if issuer is None:
        subprocess.run(["openssl", "req", "-x509", "-new", "-key", key, "-subj", f"/CN={subject}", "-days", "3650",
                        "-out", cert], check=True)
    else:
        csr = work / f"{name}.csr"
        subprocess.run(["openssl", "req", "-new", "-key", key, "-subj", f"/CN={subject}", "-out", csr], check=True)
        subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", issuer[1], "-CAkey", issuer[0],
                        "-CAcreateserial", "-days", "3650", "-out", cert], check=True, capture_output=True)
    return key.read_bytes(), cert.read_bytes()


def pairing_record():
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        root_key, root_cert = pem_pair(work, "root", "Root")
        host_key, host_cert = pem_pair(work, "host", "Host", (work / "root.key", work / "root.pem"))
        _, device_cert = pem_pair(work, "device", "Device", (work / "root.key", work / "root.pem"))
    return {
        "DeviceCertificate": device_cert,
        "HostPrivateKey": host_key,
        "HostCertificate": host_cert,
        "RootPrivateKey": root_key,
        "RootCertificate": root_cert,
        "SystemBUID": "30B7B0C4-7D71-4E58-9C42-1E4F2A8D0001",
        "HostID": "5B0A4C1E-2F3D-4A5B-8C7D-9E0F1A2B3C4D",
        "EscrowBag": b"\x01\x02\x03",
        "WiFiMACAddress": "a4:83:e7:00:00:01",
        "UDID": "00008110-0019544A0C38801E",
    }


def framed(body):
    return struct.pack(">I", len(body)) + body


def usbmuxd_packet(value):
    payload = plistlib.dumps(value, fmt=plistlib.FMT_XML)
    return struct.pack("<IIII", 16 + len(payload), 1, 8, 0) + payload


record = pairing_record()
write("fuzz_pairing_file", "record.xml", plistlib.dumps(record, fmt=plistlib.FMT_XML))
write("fuzz_pairing_file", "record.bin", plistlib.dumps(record, fmt=plistlib.FMT_BINARY))
der_record = dict(record, DeviceCertificate=b"0\x82\x01\x00" + bytes(range(64)))
write("fuzz_pairing_file", "der-device.xml", plistlib.dumps(der_record, fmt=plistlib.FMT_XML))

reply = {"Value": "17.5.1", "Request": "GetValue", "Nested": [1, 2.5, True, b"png", {"k": "v"}]}
write("fuzz_channel_framing", "xml-then-binary",
      framed(plistlib.dumps(reply, fmt=plistlib.FMT_XML)) + framed(plistlib.dumps(reply, fmt=plistlib.FMT_BINARY)))
write("fuzz_channel_framing", "errors",
      framed(plistlib.dumps({"Error": 7, "ErrorString": "x"}, fmt=plistlib.FMT_BINARY))
      + framed(plistlib.dumps({"Error": "InternalError", "DetailedError": "d"}, fmt=plistlib.FMT_BINARY)))
write("fuzz_channel_framing", "array-and-empty", framed(plistlib.dumps([1, "a"], fmt=plistlib.FMT_BINARY)) + framed(b""))
write("fuzz_channel_framing", "huge-length", b"\xff\xff\xff\xff" + b"bplist00")

network = bytes([0x10, 0x02, 0, 0, 192, 168, 2, 7]) + bytes(8)
devices = {"DeviceList": [
    {"DeviceID": 1, "Properties": {"ConnectionType": "USB", "SerialNumber": "usb"}},
    {"DeviceID": 2, "Properties": {"ConnectionType": "Network", "SerialNumber": "net", "NetworkAddress": network}},
    {"DeviceID": 3, "Properties": {"ConnectionType": "Network", "SerialNumber": "v6",
                                   "NetworkAddress": bytes([0x1C, 0x1E]) + bytes(26)}},
]}
write("fuzz_usbmuxd_framing", "read-two", b"\x00" + usbmuxd_packet({"A": 1}) + usbmuxd_packet({"B": [1]}))
write("fuzz_usbmuxd_framing", "list-devices", b"\x01" + usbmuxd_packet(devices))
write("fuzz_usbmuxd_framing", "pair-record",
      b"\x02" + usbmuxd_packet({"PairRecordData": plistlib.dumps(record, fmt=plistlib.FMT_BINARY)}))
write("fuzz_usbmuxd_framing", "connect-ok", b"\x03" + usbmuxd_packet({"MessageType": "Result", "Number": 0}))
write("fuzz_usbmuxd_framing", "connect-refused", b"\x03" + usbmuxd_packet({"MessageType": "Result", "Number": 3}))
