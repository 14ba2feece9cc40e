#ifndef TESSORA_NO_FMA_H
#define TESSORA_NO_FMA_H

// Some sums and updates here are fixed term by term so that R code can
// reproduce them bit for bit: no fused multiply-adds, whatever -march says.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#endif
