/*
 * Views of arrays through descriptors: an array pointer whose descriptor a
 * branch fills so that a dimension chosen at run time becomes the last
 * dimension record, and the one-dimensional view of an array's elements in
 * array element order.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_VIEWS_H
#define BORVELKX_VECTOREXPAND_VEXP_VIEWS_H

struct ILNode;

/* An ID of a new array pointer that sees array with the dimension that dim
 * selects moved to the last record; its descriptor is filled before stmt.  A
 * dim outside 1 ... rank is reported and stmt does not run. */
ILNode* VectorExpand_DimView(const ILNode* dim, ILNode* array, ILNode* stmt);
/* An ID of a new rank-1 array pointer whose element k is the k-th element of
 * array in array element order; set before the anchor. */
ILNode* VectorExpand_FlatView(ILNode* array, ILNode* anchor);
/* An ID of a view of array whose declared dimension j is the array's
 * declared dimension order(j); filled before the anchor. */
ILNode* VectorExpand_OrderView(ILNode* order, ILNode* array, ILNode* anchor);

#endif
