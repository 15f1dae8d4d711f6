/*
 * Carries control across the border between efirun and the image in both directions. Going in,
 * EfirunCallImage saves efirun's registers in the IMAGE_CALL, moves to the image's stack and, when
 * the image returns, records what came back before restoring; RegisterNotKept then compares the
 * two sets. Coming out, a table slot filled by RouteSlots leads to a thunk, which clears the
 * flags, checks the alignment and reaches the service through EfirunServiceTargets. The current
 * call is held in a single global, so calls into the image must not nest.
 */
#include "host/efirun/ImageCall.h"

#include <cstring>

// The callee may change everything else; the direction and alignment-check flags, MXCSR
// and the x87 control word come back as efirun had them, since its own code relies on
// them (with alignment checks on, the C library's unaligned accesses fault).
asm(R"(
    .text
    .globl EfirunCallImage
    .type EfirunCallImage, @function
EfirunCallImage:
    endbr64
    movq %rdi, efirun_image_call(%rip)
    movq %rbx, 48(%rdi)
    movq %rbp, 56(%rdi)
    movq %rdi, 64(%rdi)
    movq %rsi, 72(%rdi)
    movq %r12, 80(%rdi)
    movq %r13, 88(%rdi)
    movq %r14, 96(%rdi)
    movq %r15, 104(%rdi)
    movq %rsp, 112(%rdi)
    stmxcsr 192(%rdi)
    fnstcw 196(%rdi)
    movdqu %xmm6, 200(%rdi)
    movdqu %xmm7, 216(%rdi)
    movdqu %xmm8, 232(%rdi)
    movdqu %xmm9, 248(%rdi)
    movdqu %xmm10, 264(%rdi)
    movdqu %xmm11, 280(%rdi)
    movdqu %xmm12, 296(%rdi)
    movdqu %xmm13, 312(%rdi)
    movdqu %xmm14, 328(%rdi)
    movdqu %xmm15, 344(%rdi)
    movq 40(%rdi), %rsp
    subq $32, %rsp
    movq 8(%rdi), %rcx
    movq 16(%rdi), %rdx
    movq 24(%rdi), %r8
    movq 32(%rdi), %r9
    callq *(%rdi)
    movq efirun_image_call(%rip), %r11
    movq %rbx, 120(%r11)
    movq %rbp, 128(%r11)
    movq %rdi, 136(%r11)
    movq %rsi, 144(%r11)
    movq %r12, 152(%r11)
    movq %r13, 160(%r11)
    movq %r14, 168(%r11)
    movq %r15, 176(%r11)
    movq %rsp, 184(%r11)
    # In halves: the image may have left the alignment check on, and a 16-byte store need
    # not be 16-byte aligned here.
    movlps %xmm6, 360(%r11)
    movhps %xmm6, 368(%r11)
    movlps %xmm7, 376(%r11)
    movhps %xmm7, 384(%r11)
    movlps %xmm8, 392(%r11)
    movhps %xmm8, 400(%r11)
    movlps %xmm9, 408(%r11)
    movhps %xmm9, 416(%r11)
    movlps %xmm10, 424(%r11)
    movhps %xmm10, 432(%r11)
    movlps %xmm11, 440(%r11)
    movhps %xmm11, 448(%r11)
    movlps %xmm12, 456(%r11)
    movhps %xmm12, 464(%r11)
    movlps %xmm13, 472(%r11)
    movhps %xmm13, 480(%r11)
    movlps %xmm14, 488(%r11)
    movhps %xmm14, 496(%r11)
    movlps %xmm15, 504(%r11)
    movhps %xmm15, 512(%r11)
    movq 48(%r11), %rbx
    movq 56(%r11), %rbp
    movq 64(%r11), %rdi
    movq 72(%r11), %rsi
    movq 80(%r11), %r12
    movq 88(%r11), %r13
    movq 96(%r11), %r14
    movq 104(%r11), %r15
    movq 112(%r11), %rsp
    # popfq costs several times what the test does, and the image seldom sets the flag.
    cld
    pushfq
    testb $4, 2(%rsp)     # the alignment-check flag, bit 18
    jz 6f
    andb $~4, 2(%rsp)
    popfq
    jmp 7f
6:
    leaq 8(%rsp), %rsp
7:
    ldmxcsr 192(%r11)
    fldcw 196(%r11)
    ret
    .size EfirunCallImage, .-EfirunCallImage

    .globl EfirunServiceThunks
    .hidden EfirunServiceThunks
    .balign 64
EfirunServiceThunks:
    .irp slot, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52
    .balign 64
    endbr64
    cld
    pushfq
    testb $4, 2(%rsp)
    jz 4f
    andb $~4, 2(%rsp)
    popfq
    jmp 5f
4:
    leaq 8(%rsp), %rsp
5:
    leaq 8(%rsp), %r11
    testb $15, %r11b
    jz 1f
    movl $\slot, %r10d
    jmp efirun_misaligned_call
1:
    movl $\slot, %r10d
    jmp efirun_service_switch
    .endr

# The service runs on a stack of its own, so that an image short of stack, or one that
# keeps data below its stack pointer, never shares a stack with efirun's code. The services
# take four arguments at most, all in registers, so nothing of the caller's stack is copied;
# its return address and stack are left where the services find them, in
# EfirunServiceCaller. RAX, R10 and R11 are the caller's to lose.
efirun_service_switch:
    movq %rsp, EfirunServiceCaller(%rip)
    leaq EfirunServiceTargets(%rip), %rax
    movq EfirunServiceStackTop(%rip), %r11
    testq %r11, %r11
    jnz 2f
    jmp *(%rax,%r10,8)    # no service stack installed: the caller's own
2:
    movq %rsp, -8(%r11)
    leaq -48(%r11), %rsp  # the home area, then the saved stack pointer, 16-byte aligned
    callq *(%rax,%r10,8)
    movq 40(%rsp), %rsp
    ret

# R10 and R11 are the caller's to lose; the stop needs an aligned stack of its own.
efirun_misaligned_call:
    movq (%rsp), %rdi
    movl %r10d, %esi
    movq EfirunServiceStackTop(%rip), %r11
    testq %r11, %r11
    jz 3f
    movq %r11, %rsp
3:
    andq $-16, %rsp
    call EfirunStopMisalignedCall
    ud2

    .globl EfirunServiceTargets
    .hidden EfirunServiceTargets
    .bss
    .balign 8
EfirunServiceTargets:
    .zero 8*53
    .globl EfirunServiceStackTop
    .hidden EfirunServiceStackTop
EfirunServiceStackTop:
    .zero 8
    .globl EfirunServiceCaller
    .hidden EfirunServiceCaller
EfirunServiceCaller:
    .zero 8
    .text
    .local efirun_image_call
    .comm efirun_image_call, 8, 8
    .section .note.GNU-stack,"",@progbits
    .text
)");

extern "C" __attribute__((visibility("hidden"))) const UINT8 EfirunServiceThunks[];
// Indexed by thunk number, and zero until RouteSlots stores a service: a thunk must not be
// reachable before its entry is filled.
extern "C" __attribute__((visibility("hidden"))) VOID* EfirunServiceTargets[];

namespace {

// The stride that .balign 64 gives the thunks, so thunk 3 starts at byte 192. A thunk grown past
// 64 bytes would be spaced 128 apart, and the addresses computed from this value would then land
// inside the wrong code.
#define SERVICE_THUNK_SIZE 64
// The assembly spells the count out twice, in the .irp list (0 to 52) and in the .zero 8*53 of the
// targets; a change in either slot count must be made in both.
static_assert(SERVICE_THUNK_COUNT == 53, "one thunk and one target per slot in the assembly above");

// Slots of a table whose first slot has thunk First.
VOID RouteSlots(UINT8* Slots, UINTN Count, UINTN First) {
  for (UINTN Slot = 0; Slot < Count; ++Slot) {
    const VOID* Thunk = EfirunServiceThunks + (First + Slot) * SERVICE_THUNK_SIZE;
    const VOID* Service;
    // Slots are function pointers of differing types, so they are read and written as plain bytes,
    // not through a VOID* lvalue.
    std::memcpy(&Service, Slots + Slot * sizeof(VOID*), sizeof(VOID*));
    // Without this test a second pass would store the thunk as its own target, and a call would
    // then lead back to the thunk instead of to the service.
    if (Service == Thunk) continue;  // routed before: its target stays
    std::memcpy(&EfirunServiceTargets[First + Slot], &Service, sizeof(VOID*));
    std::memcpy(Slots + Slot * sizeof(VOID*), &Thunk, sizeof(VOID*));
  }
}

// Same order as KEPT_REGISTER and as the trampoline's stores: RDI is Saved[2], at offset 48 + 2 *
// 8 = 64. Reordering one without the others would report the wrong register.
const char* const kKeptNames[KEPT_COUNT] = {"RBX", "RBP", "RDI", "RSI", "R12", "R13", "R14", "R15"};
const char* const kKeptXmmNames[KEPT_XMM_COUNT] = {"XMM6",  "XMM7",  "XMM8",  "XMM9",  "XMM10",
                                                   "XMM11", "XMM12", "XMM13", "XMM14", "XMM15"};

}  // namespace

// The slots start right after the table header, so the first service gets thunk 0.
VOID RouteServicesThroughThunks(EFI_BOOT_SERVICES* Table) {
  RouteSlots((UINT8*)Table + sizeof(EFI_TABLE_HEADER), EFI_BOOT_SERVICES_SLOT_COUNT, 0);
}

// This protocol has no header in front: its first function is slot 0 of the structure.
VOID RouteConsoleThroughThunks(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Console) {
  RouteSlots((UINT8*)Console, EFI_SIMPLE_TEXT_OUTPUT_SLOT_COUNT, CONSOLE_FIRST_THUNK);
}

// 0x40000 is bit 18, the alignment-check flag. The memory clobber keeps the compiler from moving
// memory accesses across the change, so none that follows is made with the old flags.
VOID ClearHostFlags() { asm volatile("cld\n\tpushfq\n\tandq $~0x40000, (%%rsp)\n\tpopfq" ::: "memory", "cc"); }

namespace {

// Every call into the image ends here: one pass that compares everything, and the names
// looked for only when something differs.
bool AllKept(const IMAGE_CALL& Call) {
  // The trampoline takes 32 bytes for the home area before the call, and the image's return pops
  // the address the call pushed: with StackTop 0x8000, RSP must come back as 0x7FE0.
  UINT64 Changed = Call.ReturnedRsp ^ (Call.StackTop - 32);
  for (UINTN Index = 0; Index < KEPT_COUNT; ++Index) Changed |= Call.Returned[Index] ^ Call.Saved[Index];
  // Ten registers of 16 bytes make 20 words of 8 bytes; any differing bit stays set in Changed.
  for (UINTN Index = 0; Index < sizeof Call.SavedXmm / sizeof(UINT64); ++Index) {
    UINT64 Saved, Returned;
    std::memcpy(&Saved, &Call.SavedXmm[0][0] + Index * sizeof Saved, sizeof Saved);
    std::memcpy(&Returned, &Call.ReturnedXmm[0][0] + Index * sizeof Returned, sizeof Returned);
    Changed |= Saved ^ Returned;
  }
  return Changed == 0;
}

}  // namespace

// Meaningful only after EfirunCallImage has returned, since the trampoline fills the returned
// values then. The loops below must cover whatever AllKept compares: a value checked only there
// would end in the last return and pass as kept.
const char* RegisterNotKept(const IMAGE_CALL& Call) {
  if (AllKept(Call)) return NULL;
  for (UINTN Index = 0; Index < KEPT_COUNT; ++Index) {
    if (Call.Returned[Index] != Call.Saved[Index]) return kKeptNames[Index];
  }
  for (UINTN Index = 0; Index < KEPT_XMM_COUNT; ++Index) {
    // Compares all 16 bytes, so a change in the upper half alone counts too.
    if (std::memcmp(Call.ReturnedXmm[Index], Call.SavedXmm[Index], sizeof Call.SavedXmm[Index]) != 0) {
      return kKeptXmmNames[Index];
    }
  }
  // Looked at last, so a moved stack pointer is named only when the other registers are intact.
  if (Call.ReturnedRsp != Call.StackTop - 32) return "RSP";
  return NULL;
}
