/* Two functions written as LIL: cload loads its variable v twice from its
 * frame slot; ckill stores into v between the two loads. */
long long _builtin_lil_make(char *, ...);
#define lil_make _builtin_lil_make
int _null;
int cload(int c)
{
	int v;
	lil_make("ENTRY_INFO",
		lil_make("LIL_ID,si4,LilIdRequiredRegNo=R4,LilIdRequiredRegPart=REG_WHOLE", c));
	lil_make("LIL_ASSIGN",
		lil_make("LIL_TEMP,si4,LilTempNo=2,LilTempRequiredRegPart=REG_WHOLE,LilTempRequiredRegNo=UN,IsLastRef=FALSE"),
		lil_make("LOAD,si4,LoadByteSize=4,IsSignExtended=TRUE,LoadIsDisp12=FALSE,LoadIsRegSaveRestoreCode=FALSE,LoadType=0,LoadIsBankReg=FALSE,LoadIsUnaligned=FALSE",
			lil_make("BASE_ADDRESS,ptr,BaseAddressRequiredRegNo=R15,BaseAddressRequiredRegPart=REG_WHOLE", v),
			lil_make("IMMEDIATE,ImmediateValue=0,ImmediateIsOffsetFromSP=FALSE,KindOfImmediate=0,FieldSelector=0,NeedRevise=0"),
			v));
	lil_make("LIL_ASSIGN",
		lil_make("LIL_TEMP,si4,LilTempNo=3,LilTempRequiredRegPart=REG_WHOLE,LilTempRequiredRegNo=UN,IsLastRef=FALSE"),
		lil_make("LOAD,si4,LoadByteSize=4,IsSignExtended=TRUE,LoadIsDisp12=FALSE,LoadIsRegSaveRestoreCode=FALSE,LoadType=0,LoadIsBankReg=FALSE,LoadIsUnaligned=FALSE",
			lil_make("BASE_ADDRESS,ptr,BaseAddressRequiredRegNo=R15,BaseAddressRequiredRegPart=REG_WHOLE", v),
			lil_make("IMMEDIATE,ImmediateValue=0,ImmediateIsOffsetFromSP=FALSE,KindOfImmediate=0,FieldSelector=0,NeedRevise=0"),
			v));
	lil_make("LIL_ASSIGN",
		lil_make("LIL_TEMP,si4,LilTempNo=4,LilTempRequiredRegPart=REG_WHOLE,LilTempRequiredRegNo=UN,IsLastRef=FALSE"),
		lil_make("INT_ADD,si4",
			lil_make("LIL_TEMP,si4,LilTempNo=2,LilTempRequiredRegPart=REG_WHOLE,LilTempRequiredRegNo=UN,IsLastRef=FALSE"),
			lil_make("LIL_TEMP,si4,LilTempNo=3,LilTempRequiredRegPart=REG_WHOLE,LilTempRequiredRegNo=UN,IsLastRef=FALSE"),
			"NULL"));
	lil_make("LIL_RETURN",
		lil_make("LIL_TEMP,si4,LilTempNo=4,LilTempRequiredRegPart=REG_LEFT,LilTempRequiredRegNo=R0,IsLastRef=FALSE"));
}
int ckill(int c)
{
	int v;
	lil_make("ENTRY_INFO",
		lil_make("LIL_ID,si4,LilIdRequiredRegNo=R4,LilIdRequiredRegPart=REG_WHOLE", c));
	lil_make("LIL_ASSIGN",
		lil_make("LIL_TEMP,si4,LilTempNo=2,LilTempRequiredRegPart=REG_WHOLE,LilTempRequiredRegNo=UN,IsLastRef=FALSE"),
		lil_make("LOAD,si4,LoadByteSize=4,IsSignExtended=TRUE,LoadIsDisp12=FALSE,LoadIsRegSaveRestoreCode=FALSE,LoadType=0,LoadIsBankReg=FALSE,LoadIsUnaligned=FALSE",
			lil_make("BASE_ADDRESS,ptr,BaseAddressRequiredRegNo=R15,BaseAddressRequiredRegPart=REG_WHOLE", v),
			lil_make("IMMEDIATE,ImmediateValue=0,ImmediateIsOffsetFromSP=FALSE,KindOfImmediate=0,FieldSelector=0,NeedRevise=0"),
			v));
	lil_make("LIL_ASSIGN",
		lil_make("STORE,si4,StoreByteSize=4,StoreIsDisp12=FALSE,StoreIsRegSaveRestoreCode=FALSE,IsPoststore=FALSE,StoreCompleter=0",
			lil_make("BASE_ADDRESS,ptr,BaseAddressRequiredRegNo=R15,BaseAddressRequiredRegPart=REG_WHOLE", v),
			lil_make("IMMEDIATE,ImmediateValue=0,ImmediateIsOffsetFromSP=FALSE,KindOfImmediate=0,FieldSelector=0,NeedRevise=0"),
			v),
		lil_make("LIL_TEMP,si4,LilTempNo=2,LilTempRequiredRegPart=REG_WHOLE,LilTempRequiredRegNo=UN,IsLastRef=FALSE"));
	lil_make("LIL_ASSIGN",
		lil_make("LIL_TEMP,si4,LilTempNo=3,LilTempRequiredRegPart=REG_WHOLE,LilTempRequiredRegNo=UN,IsLastRef=FALSE"),
		lil_make("LOAD,si4,LoadByteSize=4,IsSignExtended=TRUE,LoadIsDisp12=FALSE,LoadIsRegSaveRestoreCode=FALSE,LoadType=0,LoadIsBankReg=FALSE,LoadIsUnaligned=FALSE",
			lil_make("BASE_ADDRESS,ptr,BaseAddressRequiredRegNo=R15,BaseAddressRequiredRegPart=REG_WHOLE", v),
			lil_make("IMMEDIATE,ImmediateValue=0,ImmediateIsOffsetFromSP=FALSE,KindOfImmediate=0,FieldSelector=0,NeedRevise=0"),
			v));
	lil_make("LIL_ASSIGN",
		lil_make("LIL_TEMP,si4,LilTempNo=4,LilTempRequiredRegPart=REG_WHOLE,LilTempRequiredRegNo=UN,IsLastRef=FALSE"),
		lil_make("INT_ADD,si4",
			lil_make("LIL_TEMP,si4,LilTempNo=2,LilTempRequiredRegPart=REG_WHOLE,LilTempRequiredRegNo=UN,IsLastRef=FALSE"),
			lil_make("LIL_TEMP,si4,LilTempNo=3,LilTempRequiredRegPart=REG_WHOLE,LilTempRequiredRegNo=UN,IsLastRef=FALSE"),
			"NULL"));
	lil_make("LIL_RETURN",
		lil_make("LIL_TEMP,si4,LilTempNo=4,LilTempRequiredRegPart=REG_LEFT,LilTempRequiredRegNo=R0,IsLastRef=FALSE"));
}
