# Make include of the KX toolchain: the variables and pattern rules a
# hand-written makefile needs to compile C (kxc), assemble (asmkx), link
# (ravbind), build libraries (ravbind's librarian) and make HEX or S-record
# images.  A makefile sets what it needs and includes this file:
#
#   KX_CPU := kxb
#   OBJS := start.obj main.obj led.obj
#   include <prefix>/share/kx/kx.mk
#   blink.abs: $(OBJS) util.lib
#   	$(KX_LINK)
#   util.lib: fmt.obj
#   	$(KX_LIBRARY)
#   -include $(OBJS:.obj=.d)
#
# Each C unit's make rule (-dependfile) and each assembler source's (the files
# .INCLUDE read) lies beside its object as NAME.d, so the last line makes a
# header change rebuild exactly the units that read it.  Every compiler and
# assembler run starts through kx-launch, which gives it KXC_LIB and KXC_TMP
# and joins repeated -include= and -define= options into the one list of each
# that kxc reads.  Folder names may hold blanks where they are not make's own
# words: the tool folder and the work folder; the prefix maps take relative
# folders (a makefile cannot list a name with a blank).

KX_ROOT ?= $(abspath $(dir $(lastword $(MAKEFILE_LIST)))/../..)
KX_TOOL_DIR ?= $(KX_ROOT)/lib/kx
KXC ?= $(KX_ROOT)/bin/kxc
ASMKX ?= $(KX_ROOT)/bin/asmkx
RAVBIND ?= $(KX_ROOT)/bin/ravbind
KX_LAUNCH ?= $(KX_ROOT)/share/kx/kx-launch

KX_CPU ?= kxb
KX_ENDIAN ?= big
# -optimize=1, -optimize=0 -debug, -size, ...
KX_CFLAGS ?= -optimize=1
KX_ASFLAGS ?=
KX_CPPFLAGS ?=
KX_LDFLAGS ?=
# the folders mapped in what the objects record, "old=new" each; a relative
# old folder is seen from the folder make runs in (. is that folder)
KX_PREFIX_MAPS ?= .=.

# the drivers' two variables, given to each run (the shell's are not needed);
# the work folder is made by the first run that needs it
KX_WORK_DIR ?= $(CURDIR)/kxtmp
KX_RUN = "$(KX_LAUNCH)" "$(KX_TOOL_DIR)" "$(KX_WORK_DIR)"
# the two variables for a recipe of the makefile's own that runs a driver
KX_ENV = KXC_LIB="$(KX_TOOL_DIR)" KXC_TMP="$(KX_WORK_DIR)"

KX_COMPILE = $(KX_RUN) "$(KXC)" -nologo -cpu=$(KX_CPU) -endian=$(KX_ENDIAN) $(KX_CPPFLAGS) $(KX_CFLAGS) \
  $(addprefix -prefix_map=,$(KX_PREFIX_MAPS)) -dependfile=$(@:.obj=.d) -objectfile=$@ $<
# .INCLUDE names are taken from the source's own folder (-chgincpath)
KX_ASSEMBLE = $(KX_RUN) -makerule=$(@:.obj=.d) "$(ASMKX)" $< -nologo -chgincpath -cpu=$(KX_CPU) -endian=$(KX_ENDIAN) \
  $(KX_ASFLAGS) -object=$@
# objects first, then the libraries among the prerequisites
KX_LINK = "$(RAVBIND)" -nologo $(KX_LDFLAGS) $(filter %.obj,$^) $(addprefix -library=,$(filter %.lib,$^)) -output=$@
KX_LIBRARY = rm -f $@ && "$(RAVBIND)" -nologo -form=library $(filter %.obj,$^) -output=$@

%.obj: %.c
	$(KX_COMPILE)

%.obj: %.src
	$(KX_ASSEMBLE)

%.hex: %.abs
	rm -f $@ && "$(RAVBIND)" -nologo $< -form=hexadecimal -output=$@

%.mot: %.abs
	rm -f $@ && "$(RAVBIND)" -nologo $< -form=stype -output=$@
