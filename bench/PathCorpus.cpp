/*
 * Each corpus entry states one path twice: as finished text, and as a list of formats with
 * argument slots built by small helpers and joined in PathCorpus. The two are written out
 * independently, so a change to one has to be repeated in the other. The pieces leave out the
 * slashes between nodes. Strings and GUIDs are held in the slots as bare addresses, so they must
 * be literals or namespace constants that outlive the returned vector.
 */
#include "bench/PathCorpus.h"

namespace {

// One directive a byte, so an address takes sixteen slots: 0x20, 0x01 prints as 2001.
#define IPV6_FORMAT u"%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x"

const EFI_GUID kBootPartition = {0x8E4B2A3C, 0x5D6E, 0x4F70, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
const EFI_GUID kDataPartition = {0x0C2A41E2, 0x7D30, 0x4C9B, {0xA1, 0xF6, 0x22, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7}};
// Narrow characters, unlike the other texts here, because its piece prints it with %a and not %s.
const char kBootUri[] = "http://192.168.1.1/boot/efi/bootx64.efi";

// Goes through the pointer-sized UINTN first, so a narrower pointer is widened with zeros. The
// slot owns nothing.
UINT64 Slot(const void* Pointer) { return (UINT64)(UINTN)Pointer; }

// The number is fixed at zero: Acpi(u"PciRoot") stands for PciRoot(0x0).
FLOOR_PIECE Acpi(const CHAR16* Keyword) { return {u"%s(0x%x)", {Slot(Keyword), 0}}; }
FLOOR_PIECE Pci(UINT64 Device, UINT64 Function) { return {u"Pci(0x%x,0x%x)", {Device, Function}}; }
FLOOR_PIECE Mac() { return {u"MAC(%02x%02x%02x%02x%02x%02x,0x%x)", {0x00, 0x1B, 0x21, 0xAB, 0xCD, 0xEF, 1}}; }
// Eighteen slots for eighteen directives, in text order; only the protocol differs between the
// entries that use it.
FLOOR_PIECE Ipv4(const CHAR16* Protocol) {
  return {u"IPv4(%d.%d.%d.%d,%s,%s,%d.%d.%d.%d,%d.%d.%d.%d,%d.%d.%d.%d)",
          {192, 168, 1, 10, Slot(Protocol), Slot(u"DHCP"), 192, 168, 1, 20, 192, 168, 1, 1, 255, 255, 255, 0}};
}
// The last argument is text, not a number, so it needs a string's address, while %c takes the
// character itself.
FLOOR_PIECE Uart() { return {u"Uart(%lu,%d,%c,%s)", {115200, 8, u'N', Slot(u"1")}}; }
// The text is an argument rather than the format, so a percent sign in it would not be taken for a
// directive.
FLOOR_PIECE Named(const CHAR16* Text) { return {u"%s", {Slot(Text)}}; }
FLOOR_PIECE EndInstance() { return {u",", {}}; }

// Gives 49 slots, 16 + 16 + 1 + 16, matching the three addresses and the single 0x%x in the
// pxe-ipv6 format.
std::vector<UINT64> Ipv6Pieces() {
  std::vector<UINT64> Slots;
  const UINT8 Last[] = {0x10, 0x20, 0x01};
  for (int Address = 0; Address < 3; ++Address) {
    const UINT8 Bytes[16] = {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, Last[Address]};
    Slots.insert(Slots.end(), Bytes, Bytes + 16);
    if (Address == 1) Slots.push_back(0x40);  // the prefix length stands before the gateway
  }
  return Slots;
}

}  // namespace

std::vector<CORPUS_PATH> PathCorpus() {
  // Ends in a slash so that the network node's text can follow directly.
  const std::u16string Nic = u"PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(001B21ABCDEF,0x1)/";
  const std::vector<FLOOR_PIECE> NicPieces = {Acpi(u"PciRoot"), Pci(0x1C, 0), Pci(0, 0), Mac()};
  // Takes both lists by value, so NicPieces and SerialPieces stay unchanged for the next entry
  // that extends them.
  auto With = [](std::vector<FLOOR_PIECE> Pieces, std::vector<FLOOR_PIECE> More) {
    Pieces.insert(Pieces.end(), More.begin(), More.end());
    return Pieces;
  };
  const std::vector<FLOOR_PIECE> SerialPieces = {Acpi(u"PciRoot"), Pci(0x1F, 0), Acpi(u"Serial"), Uart()};

  // In the console entry an EndInstance piece stands at each comma that separates two instances.
  return {
      {"nvme",
       u"PciRoot(0x0)/Pci(0x1D,0x0)/Pci(0x0,0x0)/NVMe(0x1,00-25-38-B5-71-B0-12-34)/"
       u"HD(1,GPT,8E4B2A3C-5D6E-4F70-8192-A3B4C5D6E7F8,0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI",
       {Acpi(u"PciRoot"), Pci(0x1D, 0), Pci(0, 0),
        {u"NVMe(0x%x,%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)", {1, 0x00, 0x25, 0x38, 0xB5, 0x71, 0xB0, 0x12, 0x34}},
        {u"HD(%u,%s,%g,0x%lx,0x%lx)", {1, Slot(u"GPT"), Slot(&kBootPartition), 0x800, 0x100000}},
        Named(u"\\EFI\\BOOT\\BOOTX64.EFI")}},
      {"sata",
       u"PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x0,0xFFFF,0x0)/"
       u"HD(2,GPT,0C2A41E2-7D30-4C9B-A1F6-22B3C4D5E6F7,0x100800,0x3A380000)",
       {Acpi(u"PciRoot"), Pci(0x17, 0), {u"Sata(0x%x,0x%x,0x%x)", {0, 0xFFFF, 0}},
        {u"HD(%u,%s,%g,0x%lx,0x%lx)", {2, Slot(u"GPT"), Slot(&kDataPartition), 0x100800, 0x3A380000}}}},
      {"usb",
       u"PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)/HD(1,MBR,0x1234ABCD,0x800,0x3B9F800)",
       {Acpi(u"PciRoot"), Pci(0x14, 0), {u"USB(0x%x,0x%x)", {3, 0}},
        {u"HD(%u,%s,0x%08x,0x%lx,0x%lx)", {1, Slot(u"MBR"), 0x1234ABCD, 0x800, 0x3B9F800}}}},
      {"pxe-ipv4", Nic + u"IPv4(192.168.1.10,UDP,DHCP,192.168.1.20,192.168.1.1,255.255.255.0)",
       With(NicPieces, {Ipv4(u"UDP")})},
      {"pxe-ipv6",
       Nic + u"IPv6(2001:0DB8:0000:0000:0000:0000:0000:0010,UDP,Static,2001:0DB8:0000:0000:0000:0000:0000:0020,"
             u"0x40,2001:0DB8:0000:0000:0000:0000:0000:0001)",
       With(NicPieces, {{u"IPv6(" IPV6_FORMAT u",UDP,Static," IPV6_FORMAT u",0x%x," IPV6_FORMAT u")", Ipv6Pieces()}})},
      {"http",
       Nic + u"IPv4(192.168.1.10,TCP,DHCP,192.168.1.20,192.168.1.1,255.255.255.0)/"
             u"Uri(http://192.168.1.1/boot/efi/bootx64.efi)",
       With(NicPieces, {Ipv4(u"TCP"), {u"Uri(%a)", {Slot(kBootUri)}}})},
      {"serial", u"PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenVt100()",
       With(SerialPieces, {Named(u"VenVt100()")})},
      {"console",
       u"PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100),PciRoot(0x0)/Pci(0x1F,0x0)/Keyboard(0x0),"
       u"PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenUtf8()",
       With({Acpi(u"PciRoot"), Pci(0x2, 0), {u"AcpiAdr(0x%x)", {0x80010100}}, EndInstance(), Acpi(u"PciRoot"),
             Pci(0x1F, 0), Acpi(u"Keyboard"), EndInstance()},
            With(SerialPieces, {Named(u"VenUtf8()")}))},
  };
}
