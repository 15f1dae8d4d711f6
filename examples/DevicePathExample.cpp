// Converts a device path text to its bytes and back, then builds a boot entry's load option
// for it and lists what the option holds: devicepath-example [PATH-TEXT]
#include <cmosflag/DevicePath.h>
#include <cmosflag/LoadOption.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(const cmosflag::Bytes& Bytes) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string Text;
  for (std::uint8_t Byte : Bytes) {
    Text += Digits[Byte >> 4];
    Text += Digits[Byte & 15];
  }
  return Text;
}

int Fail(const char* What, const cmosflag::Error& Error) {
  std::fprintf(stderr, "devicepath-example: %s: %s at offset %zu\n", What, Error.Reason.c_str(), Error.Offset);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string Text = argc > 1 ? argv[1] : "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/\\EFI\\BOOT\\BOOTX64.EFI";

  cmosflag::Result<cmosflag::Bytes> Path = cmosflag::FromText(Text, {false, true});
  if (!Path) return Fail("from text", Path.Failure());
  std::printf("bytes: %s\n", Hex(Path.Value()).c_str());
  cmosflag::Result<std::string> Back = cmosflag::ToText(Path.Value());
  if (!Back) return Fail("to text", Back.Failure());
  std::printf("text: %s\n", Back.Value().c_str());

  cmosflag::LoadOption Option;
  Option.Description = "Example loader";
  Option.Paths.push_back(Path.Value());
  Option.OptionalData = {'B', 'O'};
  cmosflag::Result<cmosflag::Bytes> Built = cmosflag::BuildLoadOption(Option);
  if (!Built) return Fail("load option", Built.Failure());
  std::printf("load option: %zu bytes\n", Built.Value().size());

  cmosflag::Result<cmosflag::LoadOption> Listed = cmosflag::ParseLoadOption(Built.Value());
  if (!Listed) return Fail("parse", Listed.Failure());
  std::printf("description: %s\n", Listed.Value().Description.c_str());
  std::printf("attributes: 0x%08X%s\n", Listed.Value().Attributes,
              Listed.Value().Attributes & cmosflag::kLoadOptionActive ? " (active)" : "");
  for (const cmosflag::Bytes& Each : Listed.Value().Paths) {
    cmosflag::Result<std::string> Shown = cmosflag::ToText(Each, {true, false, false});
    if (!Shown) return Fail("path", Shown.Failure());
    std::printf("path: %s\n", Shown.Value().c_str());
  }
  std::printf("optional data: %s\n", Hex(Listed.Value().OptionalData).c_str());
  return 0;
}
