/*
 * The back end's access to the COMINF record of its .cmn file.
 */
#ifndef BORVELKX_BACKMAIN_BACK_COMINF_H
#define BORVELKX_BACKMAIN_BACK_COMINF_H

/* Issues a numbered message through the shared reporter (nothing when no COMINF
 * record is loaded). */
void KX_IssueMessage(int number, const char* text);

#endif
