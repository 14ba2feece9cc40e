#' Fit a latent space model to a network
#'
#' Fits every node \eqn{i} a degree parameter \eqn{\alpha_i} and a position
#' \eqn{z_i} in \eqn{k} latent dimensions, such that the logit of a tie
#' between nodes \eqn{i} and \eqn{j} is
#' \eqn{\theta_{ij} = \alpha_i + \alpha_j + z_i^\top z_j}, by maximising the
#' log-likelihood of the observed pairs \eqn{i < j},
#' \deqn{\ell = \sum_{i < j} A_{ij} \theta_{ij} - \log(1 + e^{\theta_{ij}}),}
#' less a penalty on the positions and a prior on the degrees, with
#' projected gradient ascent.
#'
#' @section The penalties:
#' By default the fit maximises
#' \deqn{\ell - \frac{\lambda}{2} \|Z\|_F^2 -
#'   \frac{\gamma}{2} \sum_i (\alpha_i - \bar\alpha)^2}{
#'   l - (lambda / 2) ||Z||^2 - (gamma / 2) sum_i (alpha_i - mean(alpha))^2}
#' with \eqn{\lambda} = `penalty` and \eqn{\gamma} = `alpha_penalty`
#' over centred positions: the posterior mode under independent
#' \eqn{N(0, I_k / \lambda)} priors on the positions and independent
#' \eqn{N(\mu, 1 / \gamma)} priors on the degrees, with their common mean
#' \eqn{\mu} at its estimate \eqn{\bar\alpha}. On small and sparse
#' networks the likelihood alone has no maximum (the positions run off and
#' the fitted probabilities reach 0 and 1); the penalised objective always
#' has one, the fit converges to it, and its predictions are better
#' calibrated. The penalty on \eqn{Z} is a trace-norm
#' penalty on \eqn{ZZ^\top}: dimensions that the network does not support
#' shrink to zero, and [summary.lsm()] reports each dimension's strength.
#' The penalised positions come back rotated onto their principal axes, the
#' strongest first. Choose `k` and `penalty` together by cross-validation
#' with [lsm_select()].
#'
#' The prior on the degrees draws each \eqn{\alpha_i} towards the mean of
#' them all. Without it a node without an observed tie has no finite
#' estimate (its \eqn{\alpha_i} runs off to \eqn{-\infty}, and so does that
#' of a node tied to every node it has an observed pair with, to
#' \eqn{+\infty}), the degrees of nodes with one or two ties come out far
#' below the truth, and such nodes slow the fit down; with it every node
#' has a finite estimate and the fit converges in about as many steps as
#' without those nodes. That takes a network with both ties and non-ties
#' among its observed pairs: the prior holds each degree near their mean,
#' and without either the mean has no finite estimate. The prior leaves the mean of the degrees, and so
#' the density, to the likelihood: the fitted expected number of ties still
#' equals the observed one, while each node's fitted degree is drawn a
#' little towards the average. The default \eqn{\gamma} = 0.1, a prior
#' standard deviation of 3.2 on the degrees, was chosen by a study on
#' networks drawn from the model (`tools/prior_study.R` in the package's
#' sources): it is the strongest prior under which no model network's
#' held-out AUC fell measurably (by more than 0.002 beyond its standard
#' error) against no prior, on average it raised the held-out AUC a little,
#' and it halved the bias of the degrees of nodes with one or two ties
#' (\eqn{\gamma} = 0.3 takes out most of it, at a cost in AUC on small
#' networks whose degrees are spread widely).
#' `penalty = 0` with `alpha_penalty = 0` is the maximum-likelihood fit. The
#' plain rounds
#' (`lsm_control(method = "plain")`) cannot climb the prior on the degrees:
#' fit them with `alpha_penalty = 0`.
#'
#' The routine climbs the penalty on the positions unchanged: it is handed
#' the matrix \eqn{A + (\lambda / n) 11^\top - \lambda I}, whose steps
#' \eqn{(A' - P)Z} and \eqn{(A' - P)1} are, with \eqn{Z} centred, the
#' gradient of \eqn{\ell} less that penalty in \eqn{Z} and of \eqn{\ell} in
#' \eqn{\alpha}. No such matrix carries the prior on the degrees: the
#' quasi-Newton ascent adds its gradient,
#' \eqn{-\gamma (\alpha - \bar\alpha)}, to the routine's step.
#'
#' @section The fit:
#' Each iteration of the compiled routine moves `Z` by `2 * step_size_z`
#' times the gradient \eqn{(A - P)Z} and `alpha` by `2 * step_size_alpha`
#' times \eqn{(A - P)1}, then centres the columns of `Z`. Those products run
#' over every entry of the matrix handed to the routine, the diagonal
#' included. With `self = "unobserved"` (the default) the self-pairs are
#' treated as unobserved: between rounds of iterations, the diagonal of that
#' matrix is set to the current fitted self-probabilities
#' \eqn{\sigma(2\alpha_i + \|z_i\|^2)}, as for unobserved pairs, so that the
#' steps climb an expectation-maximisation surrogate of \eqn{\ell} and the fit
#' converges to its maximum, where the fitted degrees equal the observed
#' ones. With `self = "non_tie"` the diagonal stays 0: the routine's own
#' estimator, which maximises
#' \eqn{\ell - \frac12 \sum_i \log(1 + e^{\theta_{ii}})}. That is a mild
#' penalty on large self-logits, which keeps the positions from running off
#' where \eqn{\ell} has no maximum (the degree parameters of nodes with few
#' ties may still grow), at the price of degrees that fall a little short of
#' the observed ones.
#'
#' By default (`lsm_control(method = "quasi_newton")`) the fit climbs with
#' a limited-memory quasi-Newton method on the vector of `alpha` and `Z`.
#' Each evaluation sets the hidden entries at the trial point and makes one
#' call of one iteration of the compiled routine from it: the routine's
#' objective before its step, made exact, is the objective there, and its
#' step, divided by twice the step sizes, is the gradient there (projected
#' onto centred positions). The directions come from the last 10 steps and
#' the changes of the gradient over them, scaled as the routine's steps are;
#' a trial point is accepted only where the exact objective rose by a share
#' of what the direction promised, else the step is shortened (at most 30
#' times; then the fit forgets its memory and tries the routine's own step).
#' Where not even that rises, or where 20 accepted steps in a row rise by no
#' more than the objective's rounding, the fit goes on with the plain rounds
#' below from its last point; where a term of the objective cannot be
#' climbed by them (the degrees' prior), it gives up: with a warning when the
#' objective kept falling, with an error of class `"tessora_fit_error"` when
#' the parameters kept diverging, and `fit$stopped` says which. A start
#' whose first call diverges halves both step sizes, as the plain rounds do.
#' A fit usually reaches its maximum in some tens of such calls.
#'
#' The quasi-Newton fit has converged when both the rise its model of the
#' objective still expects (half the slope of its direction, an estimate of
#' the distance to the maximum) and the rise of its last step fall below
#' `tol` times the size of the objective: with the default `tol = 1e-9` it
#' stops within about 1e-8 of the maximum's objective, relative. With
#' `tol = 0` it runs until `niter` accepted steps, or until the rise the
#' direction promises is lost in the rounding of the objective, and says so
#' in a message.
#'
#' With `lsm_control(method = "plain")` the routine's own iterations run in
#' rounds of 10, then 30, then 100 iterations each. After each round the fit evaluates its objective exactly (from
#' the logits, with a stable \eqn{\log(1 + e^\theta)}), decides, and sets the
#' hidden entries of the routine's matrix. A round runs in one or more calls
#' of the compiled routine, each up to about 8 s of work (longer from about
#' n = 8000 on, where a call must be long enough to repay its fixed cost:
#' about 10 to 20 s at n = 10,000 and 30 s or more at n = 20,000), which
#' chain into the same history as one call; between calls the progress bar
#' is updated and Ctrl-C stops the fit, so Ctrl-C takes effect at the end of
#' the running call. Neither ascent depends on timings, so the same call
#' gives the same fit on any machine.
#'
#' If the exact objective falls over a round, or a parameter becomes
#' infinite or NaN, the round is discarded, both step sizes are halved and
#' the round is run again. After five accepted rounds in a row the step sizes
#' double again, at most back to their starting values; if the round after
#' such a doubling falls, they stay as halving leaves them for the rest of
#' the fit. After 30 halvings in a row the fit gives up: with a warning when
#' the objective kept falling, with an error of class `"tessora_fit_error"`
#' when the parameters kept diverging.
#'
#' The plain fit has converged when, over a round of \eqn{m} iterations, the
#' relative change of the exact objective per iteration,
#' \eqn{|L_{end} - L_{start}| / (m |L_{start}|)}, falls below `tol` (1e-7
#' was its default). With
#' `tol = 0` all `niter` iterations run. A fit that runs out of iterations
#' before it converges warns, with the class `"tessora_fit_warning"`.
#' Where the likelihood has no maximum (a node without ties, or more
#' dimensions than the network supports, with no penalty to hold the
#' positions), the estimates run off slowly: they grow until the fit runs
#' out of iterations, or until observed pairs are fitted within 1e-9 of 0
#' or 1, where those pairs drop out of the routine's objective and gradient
#' and the steps stop rising short of any maximum. Early stopping is then
#' what keeps them finite: the fit has not converged (`fit$stopped` is
#' `"runs_off"`), `lsm()` warns and [summary.lsm()] says so. A fit at a
#' maximum can hold a few pairs just beyond 1e-9 too; one whose estimates
#' ran off has pushed logits far beyond (see `stopped` below).
#'
#' The default step sizes are `step_size_z` \eqn{= 2 / \|Z_0\|^2} (the
#' squared spectral norm of the start, taken as at least the noise level
#' \eqn{2.01 \sqrt{n \rho}} of [lsm_init()] and at least 1) and
#' `step_size_alpha` \eqn{= 4 / (2n)}.
#'
#' @section What the model assumes:
#' `A` is a symmetric matrix of 0/1 ties; its diagonal is ignored and entries
#' outside the interval from 0 to 1 are refused. An asymmetric `A` is fitted
#' as a directed network, with a message that counts its pairs whose two
#' entries differ and says whether so few differ that the matrix looks
#' meant as undirected; `directed = TRUE` fits it so without the message.
#' With `directed = FALSE` it is fitted with \eqn{(A_{ij} + A_{ji}) / 2} for
#' the pair, with a warning (the sampled likelihood refuses it instead). A
#' matrix whose ties all lie on one side of the diagonal, as
#' `Matrix::triu()` leaves one, is an undirected network stored by half:
#' each tie is one of its pair both ways, with a message, unless
#' `directed = TRUE`. Entries between 0 and 1 enter the likelihood as
#' fractional ties, with a warning. `NA` entries mark pairs whose tie was
#' not observed (see [lsm_init()] for the accepted forms of `A`).
#'
#' @section The sampled likelihood:
#' With `likelihood = "sampled"` (the default for networks that place more
#' than 5000 nodes: undirected ones of more than 5000 nodes, directed ones
#' of more than 2500) the fit maximises the same penalised objective, with the
#' non-ties' share of the log-likelihood estimated: at each iteration every
#' node draws `lsm_control(draws = )` partners (40 by default), three in four
#' from a proposal that follows the fit (a cell of an 8 x 8 grid of the
#' latent space by its nodes' \eqn{e^{\alpha_j}} and closeness, then a node
#' of the cell by \eqn{e^{\alpha_j}}) and one in four uniformly, each
#' weighted by one over its expected number of draws, so that the sampled
#' objective and its gradient are unbiased. Every tie enters exactly. Each
#' node then takes a Newton step from its own block of the Hessian
#' (averaged over the iterations so far), capped at length 1: whole steps for
#' ten iterations, then shorter ones, \eqn{2 / (t - 8)} of a step at iteration
#' \eqn{t}. The fit runs `niter` iterations (50 by default) from the O(ties)
#' spectral start and returns the average of the last half of its iterates;
#' `fit$objective` holds the sampled objective at each iterate and at the
#' average, and `fit$loglik` is an unbiased estimate of the log-likelihood of
#' the observed pairs at the average, with its standard error as the
#' attribute `"se"`. The nodes run in chunks of whole blocks of 1024, each
#' block drawing from its own stream seeded by `seed` and the iteration, on
#' `cores` forked processes (by default the machine's cores less one, at most
#' 8, and none for 3072 nodes or fewer) or on the user's `future::plan()`
#' (with `cores = 1`): the fit is the same on every backend and any number
#' of workers. On model networks of 3000 and 8000 nodes it reached the dense
#' fit's held-out AUC in a twelfth and an eightieth of its time, and from
#' 10,000 to 100,000 nodes to a million 0.978 to 0.980 of the true
#' probabilities' held-out AUC (`bench/sampled.R`, 8 cores; 46 s and 0.9 GB
#' at its peak at 100,000 nodes, 7.2 minutes and 7.3 GB at a million).
#'
#' A directed or two-mode network is fitted as the undirected problem of its
#' row and column nodes that the next section describes, each node drawing
#' its partners from the other side alone, by a proposal made from that
#' side's nodes, and never its own other place; the fit has the dense fit's
#' shape (`U`, `V`, `alpha_out`, `alpha_in`). Every partner of a side is
#' taken, and the objective is exact, where `draws` reach the other side's
#' number of nodes less one.
#'
#' @section Directed and two-mode networks:
#' A directed network (an asymmetric `A`, or `directed = TRUE`) has
#' `A[i, j]` as the tie from node \eqn{i} to node
#' \eqn{j}, and the logit of a tie \eqn{i \to j} is
#' \eqn{a_i + b_j + u_i^\top v_j}: every node has a sender's degree
#' \eqn{a_i} and position \eqn{u_i}, and a receiver's \eqn{b_i} and
#' \eqn{v_i}. The log-likelihood runs over the observed ordered pairs
#' \eqn{i \ne j} (the diagonal is ignored), the penalty is
#' \eqn{\frac{\lambda}{2}(\|U\|_F^2 + \|V\|_F^2)} and the prior on the
#' degrees draws every \eqn{a_i} and \eqn{b_j} towards the mean of them all.
#' A matrix that is not square is a two-mode network (and a square one with
#' `two_mode = TRUE`):
#' `A[i, j]` is the tie between row node \eqn{i} and column node \eqn{j},
#' the rows taking the senders' part and the columns the receivers'.
#'
#' Such a network is fitted as the undirected model on the matrix
#' \eqn{M = [0, A; A^\top, 0]} of its row and column nodes, whose pairs
#' within the rows, within the columns and (directed) between a node's two
#' places are unobserved: the logit of the pair of row node \eqn{i} and
#' column node \eqn{j} is then that of \eqn{A_{ij}}. The positions are
#' centred over the row and the column nodes together. Adding a constant to
#' every \eqn{a_i} and taking it from every \eqn{b_j} changes no logit: the
#' fit is reported with `mean(alpha_out) == mean(alpha_in)`, where the prior
#' on the degrees has its maximum. Start values are given as the joined
#' problem's, `Z = rbind(U, V)` and `alpha = c(alpha_out, alpha_in)`; `k`
#' is at most the smaller side's number of nodes, and `self` must be
#' `"unobserved"`. The default `penalty` is 1 for these networks (see its
#' argument). During the quasi-Newton ascent the hidden pairs cost one
#' evaluation of the routine on each side's nodes: a directed fit of
#' \eqn{n} nodes costs 1.2 to 1.3 times what an undirected fit of
#' \eqn{2n} nodes does per evaluation, in no more memory.
#' The plain rounds climb them slowly, as they set the hidden pairs, half
#' the matrix, only between rounds.
#'
#' The form of `A` says its kind; `directed` and `two_mode` override it.
#' \describe{
#'   \item{A matrix}{(dense or of the Matrix package, or a table of two
#'     dimensions): an asymmetric one (some pair's two observed entries
#'     differ; an `NA` in one of them leaves the pair unobserved) is
#'     directed, with a message, unless its ties all lie on one side of the
#'     diagonal, which makes it an undirected network stored by half; one
#'     that is not square is two-mode. A sparse matrix stays sparse until the
#'     network's dense matrix is made. A one-mode matrix's rows and columns
#'     are the same nodes: where it has both row and column names they must
#'     be the same, and where it has only one of them those name its nodes.
#'     A two-mode matrix's row names name its row nodes and its column names
#'     its column nodes.}
#'   \item{An igraph graph or a network object}{is directed if it is
#'     directed; with `directed = TRUE` an undirected one has each edge as a
#'     tie both ways, and with `directed = FALSE` a directed one is fitted as
#'     an asymmetric matrix is. A bipartite graph, whose vertex attribute
#'     `type` is FALSE for the row nodes and TRUE for the column nodes, and a
#'     bipartite network object, whose first `bipartite` nodes are the row
#'     nodes, are two-mode: each edge, whatever its direction, is a tie of
#'     the row node at one end with the column node at the other, and an edge
#'     between two nodes of one side is refused. The nodes keep the graph's
#'     order and its vertex names.}
#'   \item{A data frame of edges}{is undirected unless `directed = TRUE`,
#'     which makes each row a tie from the node in its first column to the
#'     node in its second, or `two_mode = TRUE`, which takes the ids in the
#'     first column as the row nodes and those in the second as the column
#'     nodes (two sets of nodes, each sorted, even where an id occurs in
#'     both).}
#' }
#' `NA` entries of a matrix, missing edges of a network object and rows of
#' an edge list whose weight (third column) is `NA` are unobserved entries.
#' A directed network's diagonal (its self-loops) is ignored, with a message;
#' weighted graphs, edge values and repeated edges are taken as for an
#' undirected network, each pair joined by an edge one tie.
#'
#' @inheritParams lsm_init
#' @inheritParams lsm_score
#' @param penalty The weight \eqn{\lambda} of the penalty on the positions, a
#'   finite number from 0 (see the section on the penalties). `NULL` (the
#'   default) is 0.3 for an undirected network and 1 for a directed or
#'   two-mode one, whose product \eqn{UV^\top} is not held to be
#'   positive semi-definite and overfits small networks under a weaker
#'   penalty (`tools/directed_study.R`).
#' @param alpha_penalty The precision \eqn{\gamma} of the prior on the
#'   degree parameters around their mean, a finite number from 0; 0 leaves
#'   the degrees free, as the plain rounds need (see the section on the penalties).
#' @param k The number of latent dimensions, a whole number from 0 to n - 1;
#'   0 fits the degrees alone. Taken from `ncol(Z)` when `Z` is given and `k`
#'   is not.
#' @param Z,alpha Start values: an n x k matrix and a vector of n. Either or
#'   both default to the estimate of [lsm_init()].
#' @param niter The largest number of iterations (accepted steps of the
#'   quasi-Newton ascent), a whole number from 0. `NULL` (the default) is
#'   5000 for the dense likelihood, whose fit usually converges long before,
#'   and 50 for the sampled one, which runs them all.
#' @param tol The convergence tolerance, a number from 0 up to (not
#'   including) 1: for the quasi-Newton ascent, on the expected and the last
#'   rise of the objective relative to its size; for the plain one, on the
#'   relative change of the objective per iteration (see the section above).
#' @param step_size_z,step_size_alpha Positive step sizes, or `NULL` for the
#'   defaults above.
#' @param nstart The number of starts, a whole number from 1, or `NULL`
#'   (the default) for 20 on networks of up to 60 nodes, 10 up to 200 nodes
#'   and 1 above, where fits are cheap enough that the extra starts take
#'   one to two seconds at most (0.8 to 1.6 s measured on an AMD EPYC guest,
#'   the most at 200 sparse nodes); 1 when `Z` or `alpha` is given. With more than
#'   one, the fit is run from the spectral start and from `nstart - 1`
#'   perturbations of it (Gaussian noise with the positions' own root mean
#'   square on every coordinate of `Z`, and with standard deviation 0.5 on
#'   `alpha`), each to a tolerance of `max(tol, 1e-6)`; the one with the
#'   highest objective is then continued to `tol` and returned. The
#'   penalised objective may have several local maxima, and on small sparse
#'   networks it often has: [print.lsm()] says how many distinct ones the
#'   starts ended at, and how far apart.
#' @param seed The seed of the perturbed starts: `NULL` for a fixed one, or
#'   a number. The session's random number generator is left as it was.
#' @param self How self-pairs enter the fit: `"unobserved"` (the
#'   log-likelihood of the pairs \eqn{i < j}) or `"non_tie"` (the routine's
#'   own estimator, with the penalty above).
#' @param control Settings of the fitting loop from [lsm_control()].
#' @param directed Whether the network is directed: `NULL` (the default)
#'   takes an asymmetric matrix (with a message) and a directed graph or
#'   network object as directed, and a symmetric matrix, a matrix whose ties
#'   all lie on one side of the diagonal (an undirected network stored by
#'   half, with a message), an undirected graph and an edge list as
#'   undirected; `TRUE` takes any one-mode form as directed (an edge list's
#'   rows as ties from its first column to its second); `FALSE` fits an
#'   asymmetric matrix or a directed graph as undirected, with
#'   \eqn{(A_{ij} + A_{ji}) / 2} for the pair and a warning, and a matrix
#'   stored by half as `NULL` does (see the section on directed and two-mode
#'   networks).
#' @param two_mode Whether `A` is a two-mode network, whose rows and columns
#'   are two sets of nodes: `NULL` (the default) takes a matrix that is not
#'   square and a bipartite graph or network object as two-mode; `TRUE`
#'   takes a square matrix so too, and an edge list as the ties of the ids
#'   of its first column with those of its second.
#' @param trace If `TRUE`, report the objective after each accepted step
#'   of the quasi-Newton ascent and each shortened one (after each round of
#'   iterations and each halving, for the plain rounds), and where the
#'   quasi-Newton ascent goes on with the plain rounds.
#' @param progress If `TRUE`, show a progress bar for fits that take more
#'   than a few seconds. The default shows it in interactive sessions.
#' @param likelihood How the likelihood is fitted: `"dense"`, over every
#'   pair of nodes, with n x n matrices; or `"sampled"`, with every tie
#'   exactly and each node's non-ties through `lsm_control(draws = )`
#'   partners drawn afresh at each iteration, which never makes an n x n
#'   matrix and takes time and memory of the order of the ties and
#'   `n * draws`. The sampled likelihood fits networks of every kind of
#'   0/1 ties only, with `self = "unobserved"` and one start. `NULL` (the
#'   default) chooses `"sampled"` for a network that places more than 5000
#'   nodes (a directed network places each node twice, as sender and
#'   receiver; a two-mode one its row and its column nodes), and for a
#'   smaller one that is too large to fit densely in the memory available,
#'   with a message; else `"dense"`. With
#'   `likelihood = "dense"` a network too large for the memory is refused.
#' @param unobserved Pairs of nodes whose tie was not observed, besides the
#'   `NA` entries of `A`: a matrix or data frame of two columns, the nodes
#'   of each pair by name or by number (1 to n; see `by`), one pair per
#'   row (pairs may repeat, in either order). They are fitted as `NA`
#'   entries are, and a tie of `A` at such a pair is ignored. The pairs of
#'   a directed network are the ordered pairs (sender, receiver), and those
#'   of a two-mode network (row node, column node).
#' @param cores How many processes the sampled fit runs at once, a whole
#'   number from 1; `NULL` (the default) for one, or the workers of the
#'   session's future plan. The dense fit ignores it.
#' @return An object of class `c("lsm_undirected", "lsm")` (for a
#'   directed or two-mode network `"lsm_directed"` or `"lsm_two_mode"` in
#'   place of the first), a list with the elements below, each present in
#'   every fit of its kind whatever the likelihood, some of them `NULL` or
#'   `NA` where said:
#'   \describe{
#'     \item{`network_kind`}{the kind of network: `"undirected"`,
#'       `"directed"` or `"two_mode"`;}
#'     \item{`likelihood`}{`"dense"` or `"sampled"`, the likelihood fitted;}
#'     \item{`k`}{the number of latent dimensions (positions aligned by
#'       [lsm_align()] with more dimensions carry zero columns beyond it);}
#'     \item{`Z`}{the fitted positions, an n x k matrix;}
#'     \item{`alpha`}{the fitted degree parameters;}
#'     \item{`loglik`}{the log-likelihood of the observed pairs at `Z`
#'       and `alpha`, as [logLik.lsm()] gives it;}
#'     \item{`objective`}{the exact objective that the fit maximised (the
#'       log-likelihood of the observed pairs, less the penalties and, for
#'       `self = "non_tie"`, the self-pair term) at the start and after each
#'       accepted step (round, for the plain ascent); it never decreases,
#'       and its last entry is that of `Z` and `alpha`;}
#'     \item{`routine_objective`}{the compiled routine's own value at the start and
#'       at each accepted point (`iterations + 1` values; for the plain
#'       ascent, after each iteration of the accepted rounds): half its sum over the
#'       ordered pairs of the matrix it was handed, diagonal and unobserved
#'       entries set as above, with pairs whose probability lies within 1e-9 of
#'       0 or 1 left out; empty for a sampled fit, which calls no such
#'       routine;}
#'     \item{`iterations`}{the number of iterations behind the result, not
#'       counting rounds that were discarded: for the quasi-Newton ascent,
#'       its accepted steps, each one iteration of the routine (the call at
#'       the step's point, which gives the gradient there), not counting
#'       the calls at trial points that were shortened;}
#'     \item{`converged`}{whether the fit stopped because it met `tol` at
#'       a maximum (`FALSE` where its estimates ran off); a sampled fit has
#'       no test of convergence and runs its `niter` iterations, as its
#'       settings ask: its `converged` is `TRUE`, its `stopped` `"niter"`
#'       and its `tol` 0;}
#'     \item{`stopped`}{how the ascent ended: `"converged"`; `"no_rise"`
#'       where no shorter step rose (or the steps stalled at the objective's
#'       rounding) and the fit gave up; `"rounding"` where what a step could
#'       still gain was lost in the objective's rounding before `tol` was met
#'       (always so with `tol = 0`); `"niter"`; or `"runs_off"` where the
#'       estimates ran off, whatever stopped the ascent: no term of the
#'       objective held them (`penalty = 0` with \eqn{k > 0}; for
#'       \eqn{k = 0}, `alpha_penalty = 0`), and the fit either ran out of
#'       iterations while they grew (`problems$growing`) or ended with
#'       observed pairs fitted within 1e-9 of 0 or 1 (`problems$guarded`),
#'       whose share of the gradient is lost there, and logits far beyond
#'       (above 50 in size, of nodes that have both ties and non-ties): the
#'       likelihood has no maximum, `lsm()` warns and [summary.lsm()] says
#'       so;}
#'     \item{`step_size_z`, `step_size_alpha`}{the step sizes of the last
#'       round (`NA` for a sampled fit, whose steps are Newton steps node
#'       by node);}
#'     \item{`shortened`}{how many times a step was shortened because the
#'       objective fell or diverged along it: for the plain ascent a round
#'       run again with halved step sizes, for the quasi-Newton ascent a
#'       trial step cut back (0 for a sampled fit);}
#'     \item{`self`, `penalty`, `alpha_penalty`}{how self-pairs entered the
#'       fit, the penalty on the positions and the precision of the prior on
#'       the degrees;}
#'     \item{`problems`}{what the fit found about the likelihood's maximum:
#'       a list with `isolated`, the nodes without an observed tie,
#'       `complete`, the nodes tied to every node they have an observed pair
#'       with, `guarded`, the number of observed pairs whose fitted
#'       probability lies within 1e-9 of 0 or 1, and `growing`, whether a
#'       fit whose objective leaves its positions unheld (for \eqn{k = 0},
#'       its degrees) ran out of iterations while its largest logits grew
#'       over its last three rounds and the objective's gains shrank
#'       (estimates that run off);}
#'     \item{`starts`}{with more than one start, a data frame of every
#'       start's end at the starts' tolerance: `start` (1 is the spectral
#'       start), `objective`, `loglik`, `iterations` and `converged`;
#'       `NULL` after one start;}
#'     \item{`ties`}{the network's ties, a two-column integer matrix of the
#'       pairs \eqn{i < j} with a tie, one row per tie;}
#'     \item{`unobserved`}{the pairs \eqn{i < j} whose tie was not observed, in
#'       the same form (no rows when every pair was observed);}
#'     \item{`n`, `edges`, `density`}{the number of nodes, the number of
#'       observed ties, and the mean of the observed entries off the
#'       diagonal;}
#'     \item{`sizes`}{`n` for an undirected fit; the numbers of row and
#'       column nodes for a directed or two-mode one;}
#'     \item{`tol`, `niter`}{the convergence tolerance and the largest
#'       number of iterations;}
#'     \item{`settings`}{every setting of the fit besides `k`, `penalty`
#'       and the start (`niter`, `tol`, the step sizes as given, `self` and
#'       `control`), which refits by [lsm_boot()] reuse;}
#'     \item{`call`}{the call;}
#'     \item{`cache`}{an environment in which [logLik.lsm()] keeps the
#'       effective degrees of freedom once found;}
#'     \item{`draws`, `seed`}{a sampled fit's number of non-tie partners
#'       drawn per node at each iteration (`lsm_control(draws = )`) and the
#'       seed of the draws; `NA` for a dense fit;}
#'     \item{`node_df`}{a sampled fit's estimate of the effective degrees
#'       of freedom node by node, from the curvature of its sampled
#'       objective; `NULL` for a dense fit.}
#'   }
#'   A directed or two-mode fit has, in place of `Z` and `alpha`,
#'   `alpha_out` and `U` (the row nodes' degrees and positions), `alpha_in`
#'   and `V` (the column nodes'), and `labels` (the joined matrix's nodes, as
#'   senders and receivers or rows and columns); its `n` is the number of nodes of the joined
#'   matrix \eqn{M}, and its `ties` and `unobserved` are entries
#'   \eqn{(i, j)} of `A`. Fits saved by earlier versions of the package
#'   (of class `"lsm"` alone) are read by every method, which gives them
#'   these fields first.
#'   Node names are taken from the dimnames of `A`.
#' @seealso [lsm_init()] for the start, [lsm_control()] for the loop's settings, [summary.lsm()], [plot.lsm()],
#'   [fitted.lsm()], [predict.lsm()], [simulate.lsm()] and [logLik.lsm()].
#' @examples
#' fit <- lsm(karate, k = 2)
#' summary(fit)
#' plot(fit, groups = karate_faction)
#'
#' # The degrees alone: the fitted degrees are the observed ones.
#' degrees <- lsm(karate, k = 0)
#' sum(fitted(degrees)[upper.tri(karate)])
#'
#' # A directed network: D[i, j] is the tie from node i to node j.
#' set.seed(3)
#' D <- matrix(rbinom(400, 1, 0.25), 20, 20)
#' diag(D) <- 0
#' directed <- lsm(D, k = 1)
#' directed
#' if (requireNamespace("igraph", quietly = TRUE)) {
#'   # The same network as a directed graph, the same fit.
#'   graph <- igraph::graph_from_adjacency_matrix(D)
#'   all.equal(lsm(graph, k = 1)$U, directed$U)
#' }
#' @export
lsm <- function(A, k = 2, penalty = NULL, alpha_penalty = 0.1, Z = NULL, alpha = NULL,
                niter = NULL, tol = 1e-9,
                step_size_z = NULL, step_size_alpha = NULL,
                self = c("unobserved", "non_tie"), nstart = NULL, seed = NULL, trace = FALSE,
                progress = interactive(), control = lsm_control(), directed = NULL,
                two_mode = NULL, likelihood = NULL, unobserved = NULL, cores = NULL,
                by = NULL) {
  call <- match.call()
  self <- check_choice(self, c("unobserved", "non_tie"), "self")
  by <- check_by(by)
  if (!is.null(likelihood)) likelihood <- check_choice(likelihood, c("dense", "sampled"), "likelihood")
  kind <- resolve_kind(A, directed, two_mode)
  sides <- side_sizes(A, kind)
  placed <- sum(sides)
  if (missing(k) && is.matrix(Z)) k <- ncol(Z)
  # Before the likelihood and the memory are reckoned from it.
  k <- check_kind_k(k, kind, sides)
  likelihood <- likelihood %||% choose_likelihood(kind, sides, k)
  penalty <- penalty %||% default_penalty(kind)
  seed <- check_seed(seed)
  settings <- lsm_settings(niter %||% default_niter[[likelihood]], tol, step_size_z,
                           step_size_alpha, self, trace, progress, control, alpha_penalty)
  if (likelihood == "sampled") {
    fit <- lsm_sampled(A, kind, k, penalty, Z, alpha, settings, nstart, seed, unobserved, by,
                       cores)
    fit$call <- call
    return(fit)
  }
  check_dense_memory(kind, sides, k)
  if (kind != "undirected" && self != "unobserved") {
    stop_argument("`self` must be \"unobserved\" for a ", sub("_", "-", kind),
                  " network, whose self-ties are not part of the model")
  }
  nstart <- if (is.null(nstart)) {
    if (is.null(Z) && is.null(alpha)) default_starts(placed) else 1
  } else check_whole(nstart, "nstart", 1, 1e6, "from 1")
  fit <- if (nstart == 1) {
    lsm_fit(hide_network_pairs(as_network(A, kind), unobserved, by), k, penalty, Z, alpha,
            settings)
  } else {
    if (!is.null(Z) || !is.null(alpha)) {
      stop_argument("`nstart` above 1 perturbs the spectral start; give no `Z` or `alpha` with it")
    }
    best_start(hide_network_pairs(as_network(A, kind), unobserved, by), nstart, seed, k, penalty,
               settings)
  }
  fit$call <- call
  warn_problems(fit)
  fit
}

# k for a network of the kind whose sides have `sides` nodes (side_sizes()),
# checked before it is converted, as check_network_k() checks it on the
# network's record.
check_kind_k <- function(k, kind, sides) {
  if (kind == "undirected") check_k(k, sides) else
    check_network_k(k, list(kind = kind, sizes = sides))
}

# Networks that place more than sampled_nodes nodes are fitted with the
# sampled likelihood by default, and so are smaller ones whose dense fit
# would not fit in memory. A directed or two-mode fit's dense evaluation
# costs about what an undirected one's of as many placed nodes does
# (bench/directed.R), and so does its sampled pass.
sampled_nodes <- 5000

# The largest number of iterations by default: accepted steps of the dense
# ascent, which stops when it converges, and iterations of the sampled
# one, which runs them all.
default_niter <- list(dense = 5000, sampled = 50)

# The likelihood that lsm() fits a network of the kind with by default,
# whose sides have `sides` nodes (side_sizes()): by the nodes it places (a
# directed network of n nodes places 2n).
choose_likelihood <- function(kind, sides, k) {
  placed <- sum(sides)
  if (placed > sampled_nodes) return("sampled")
  needed <- lsm_bytes(placed, k, if (kind != "undirected") sides)
  available <- memory_available()
  if (memory_suffices(needed, available)) return("dense")
  what <- placed_text(kind, placed) %||%
    paste("the network of n =", count_text(placed), "nodes")
  inform_model(sprintf(paste("%s is too large to fit densely in this machine's memory (about",
                             "%.1f GB needed, %.1f GB available); it is fitted with the",
                             "sampled likelihood"),
                       paste0(toupper(substr(what, 1, 1)), substring(what, 2)), needed / 1e9,
                       available / 1e9))
  "sampled"
}

# The sampled fit of lsm(): the network as its pairs (as_sparse_network()),
# never a dense matrix, checked against the memory the sampled fit needs,
# from one start.
lsm_sampled <- function(A, kind, k, penalty, Z, alpha, settings, nstart, seed, unobserved,
                        by, cores) {
  if (settings$self != "unobserved") {
    stop_argument("`self` must be \"unobserved\" for the sampled likelihood, whose ",
                  "self-pairs are not part of the model")
  }
  if (!is.null(nstart) && !identical(as.numeric(nstart), 1)) {
    stop_argument("`nstart` must be 1 for the sampled likelihood, which fits from one ",
                  "start, not ", value_text(nstart))
  }
  if (!is.null(cores)) cores <- check_cores(cores)
  net <- as_sparse_network(A, kind, unobserved, by)
  k <- if (kind == "undirected") check_k(k, net$n) else check_network_k(k, net$record)
  penalty <- check_penalty(penalty)
  rows <- start_rows(kind)
  if (!is.null(Z)) Z <- check_start_Z(Z, net$n, k, rows[1])
  if (!is.null(alpha)) alpha <- check_start_alpha(alpha, net$n, rows[2])
  draws <- settings$control$draws %||% 40L
  cores <- sampled_cores(net$n, cores)
  check_sampled_memory(net$n, k, nrow(net$ties), draws, cores)
  sampled_lsm(net, k, penalty, settings, Z, alpha, draws = draws, seed = seed, cores = cores)
}

# What a directed or two-mode network is, for the memory check's refusal:
# its nodes are placed twice, or on two sides, as `placed` nodes.
placed_text <- function(kind, placed) {
  switch(kind, undirected = NULL,
         directed = sprintf("a directed network of n = %s nodes (%s placed, as senders and receivers)",
                            count_text(placed / 2), count_text(placed)),
         two_mode = sprintf("a two-mode network of %s nodes on its two sides", count_text(placed)))
}

# Refuses the dense fit of a network of the kind whose sides have `sides`
# nodes (side_sizes()) in k dimensions where it would not fit in memory.
check_dense_memory <- function(kind, sides, k, available = memory_available()) {
  placed <- sum(sides)
  network <- placed_text(kind, placed) %||% paste("a network of n =", count_text(placed), "nodes")
  check_memory(lsm_bytes(placed, k, if (kind != "undirected") sides), paste("fitting", network),
               paste("fit it with the sampled likelihood (`likelihood = \"sampled\"`), which",
                     "makes no n x n matrix, or", free_memory),
               available, dims = c(placed, placed))
}

# The bytes a dense fit of n placed nodes in k dimensions needs beyond its
# input, from what is held at the peak, in n x n matrices of doubles:
#   1    the dense private copy of A (made for sparse input too)
# + 2    the routine's working matrix and the Phat it returns
# + 0.5  temporaries that R reclaims only at its next collection
# A directed or two-mode network's `sides` (the sizes of its two sides)
# add its hidden blocks: the matrix of the terms' shift kept for each size
# of side, and the routine's two matrices on the larger side, made while
# the routine's matrices on the whole are still uncollected. The start
# holds its logits before the routine runs, never beside its two matrices,
# so its peak stays below the routine's.
lsm_bytes <- function(n, k, sides = NULL) {
  sides <- as.double(unique(sides))
  held <- if (length(sides) > 0) sum(sides^2) + 2 * max(sides)^2 else 0
  dense_bytes(3.5, n, k, held = held)
}

# Refuses the sampled fit of a network of n nodes and `ties` ties in k
# dimensions, with `draws` non-tie partners per node on `cores` forked
# workers, where it would not fit in memory.
check_sampled_memory <- function(n, k, ties, draws, cores, available = memory_available()) {
  check_memory(sampled_bytes(n, k, ties, draws, cores),
               sprintf("fitting a network of n = %s nodes and %s ties with the sampled likelihood",
                       count_text(n), count_text(ties)),
               paste("draw fewer non-tie partners (`lsm_control(draws = )`),", free_memory),
               available)
}

# The bytes the sampled fit needs beyond its input; it makes no n x n
# matrix. Each tie costs about 550 bytes at the peak: the network's record
# of it, its place in its block (both ways, with the key of the pair) and
# what R has not yet collected of making them and of the iterations; each
# node its block of the Newton steps and its inverse, 2 (k + 1)^2 doubles,
# and 8 n x (k + 1) matrices for positions, gradients and their copies.
# Each process that runs blocks (the forked workers, or this one) holds one
# block's draws at a time, about 1000 bytes per draw of 1024 nodes, and a
# forked one about 2.5 MB more for every block it runs, which it copies of
# this session's free pages; 64 MB is for everything else. So bench/sampled.R
# measured the peak of the fit's processes, less the input, at 0.66 GB for
# 10^5 nodes and 10^6 ties and at 6.5 to 7.1 GB for 10^6 nodes and 10^7
# ties, on 8 cores.
sampled_bytes <- function(n, k, ties, draws, cores) {
  n <- as.double(n)
  chunks <- chunk_count(cores)
  per_chunk <- ceiling(ceiling(n / block_nodes) / chunks)
  worker <- block_nodes * draws * 1000 + if (cores > 1) per_chunk * 2.5e6 else 0
  550 * as.double(ties) + 8 * (2 * n * (k + 1)^2 + 8 * n * (k + 1)) +
    max(1, cores) * worker + 64e6
}

# The settings of a fit beyond its network, k, penalty and start, checked
# once; the fit keeps them, and refits (lsm_boot(), lsm_select()) reuse
# them.
lsm_settings <- function(niter = 5000, tol = 1e-9, step_size_z = NULL, step_size_alpha = NULL,
                         self = "unobserved", trace = FALSE, progress = FALSE,
                         control = lsm_control(), alpha_penalty = 0.1) {
  structure(list(
    niter = check_whole(niter, "niter", 0, .Machine$integer.max, "from 0"),
    tol = check_tol(tol),
    step_size_z = check_step(step_size_z, "step_size_z"),
    step_size_alpha = check_step(step_size_alpha, "step_size_alpha"),
    self = check_choice(self, c("unobserved", "non_tie"), "self"),
    trace = check_flag(trace, "trace"),
    progress = check_flag(progress, "progress"),
    control = check_control(control),
    alpha_penalty = check_penalty(alpha_penalty, "alpha_penalty")
  ), class = "lsm_settings")
}

# The settings a fit was made with, for refits; a fit saved before fits kept
# them has its niter, tol and self.
fit_settings <- function(fit) {
  settings <- fit$settings %||%
    lsm_settings(niter = fit$niter, tol = fit$tol, self = fit$self %||% "unobserved")
  # A fit saved before the degrees had a prior was fitted without one.
  settings$alpha_penalty <- settings$alpha_penalty %||% 0
  settings
}

# The terms of the objective of a fit of k dimensions under the settings:
# without positions the penalty has nothing to act on.
fit_terms_of <- function(k, penalty, settings) {
  objective_terms(settings$self, if (k > 0) penalty else 0, settings$alpha_penalty %||% 0)
}

# The fit of a network that as_adjacency() made, in its stages: the oracle,
# the start, the ascent and the result. It warns only where the ascent
# itself gives up; lsm() and lsm_select() say the rest. The network is
# taken over: call it with as_adjacency()'s result itself, not with a
# variable that holds it, so that its matrix is never copied.
#
# A directed or two-mode network is fitted as the undirected problem of its
# joined matrix (joined_network()), whose nodes are its row and column nodes
# both: Z and alpha, given or fitted, have a row for each.
lsm_fit <- function(network, k, penalty = 0.3, Z = NULL, alpha = NULL,
                    settings = lsm_settings()) {
  n <- placed_size(network)
  k <- check_network_k(k, network)
  penalty <- check_penalty(penalty)
  rows <- start_rows(network$kind %||% "undirected")
  if (!is.null(Z)) Z <- check_start_Z(Z, n, k, rows[1])
  if (!is.null(alpha)) alpha <- check_start_alpha(alpha, n, rows[2])

  terms <- fit_terms_of(k, penalty, settings)
  oracle <- dense_oracle(network, terms, settings$control)
  network$A <- NULL
  start <- oracle$start(k, Z, alpha)
  # Terms that ask for centred positions climb from a centred Z.
  if (terms_ask(terms, "centred")) start$Z <- sweep(start$Z, 2, colMeans(start$Z))
  start$step_size_z <- settings$step_size_z %||%
    default_step_z(start$Z, noise_level(n, oracle$density))
  start$step_size_alpha <- settings$step_size_alpha %||% default_step_alpha(n)
  control <- c(settings$control, settings[c("niter", "tol", "trace", "progress")])
  ascend <- ascents()[[settings$control$method]]
  fit <- leave_saddle(ascend(oracle, start, control), oracle, ascend, control, penalty)
  fit$loglik <- oracle$loglik(fit$Z, fit$alpha)
  density <- oracle$density
  rm(oracle)
  fit <- new_lsm(fit, network, terms, penalty, density, settings)
  # The problem's matrix and the routine's last ones are unreachable now, but
  # R would hand them back only at a later collection, and the next call of
  # the session would find their memory taken: a full collection returns
  # them before the fit does.
  release_memory(n)
  fit
}

# What the rows of a start are, for the checks' messages: a directed or
# two-mode network's start is its row nodes' and then its column nodes'.
start_rows <- function(kind) {
  switch(kind, undirected = NULL,
         directed = c(" (rbind(U, V): the senders' rows, then the receivers')",
                      " (c(alpha_out, alpha_in))"),
         two_mode = c(" (rbind(U, V): the row nodes' rows, then the column nodes')",
                      " (c(alpha_out, alpha_in))"))
}

# A fit that converged with dimensions shrunk to zero may sit at a saddle:
# the positions' gradient is 0 there whatever the network, and where the
# log-likelihood's curvature along a new direction of positions (an
# eigenvalue of A - P) exceeds the penalty's, the objective rises away from
# it. The fit then goes on from its shrunk dimensions set along those
# directions, a step counted as one iteration. Networks of up to
# saddle_nodes nodes, where finding the directions costs little.
saddle_nodes <- 2000

leave_saddle <- function(fit, oracle, ascend, control, penalty) {
  k <- ncol(fit$Z)
  if (k == 0 || penalty == 0 || !fit$converged || oracle$n > saddle_nodes ||
      fit$iterations >= control$niter) {
    return(fit)
  }
  axes <- svd(fit$Z)
  weak <- which(axes$d / sqrt(oracle$n) < shrunk)
  if (length(weak) == 0) return(fit)
  found <- oracle$rising(fit$Z, fit$alpha, length(weak))
  rises <- which(found$values > penalty * (1 + 1e-3))
  if (length(rises) == 0) return(fit)
  value <- final_objective(fit)
  steps <- c(z = fit$step_size_z, alpha = fit$step_size_alpha)
  # Along each direction the objective rises by about t^2 (lambda - penalty)
  # / 2 at first; a move too long to rise is halved.
  reach <- sqrt(found$values[rises] - penalty)
  for (halving in 0:20) {
    Z <- fit$Z + found$vectors[, rises, drop = FALSE] %*%
      (reach * t(axes$v[, weak[seq_along(rises)], drop = FALSE])) / 2^halving
    moved <- oracle$value(Z, fit$alpha, steps)
    if (is.finite(moved$value) && moved$value > value) break
  }
  if (!is.finite(moved$value) || moved$value <= value) return(fit)
  if (control$trace) {
    message(sprintf("Iteration %d is a saddle; going on from a point of objective %.6g",
                    fit$iterations, as.numeric(moved$value)))
  }
  start <- list(Z = Z, alpha = fit$alpha, step_size_z = fit$step_size_z,
                step_size_alpha = fit$step_size_alpha)
  rest <- ascend(oracle, start, utils::modifyList(control, list(niter = control$niter -
                                                                  fit$iterations - 1L)))
  joined_fits(fit, rest, moved = TRUE)
}

# How many starts lsm() makes by default on a network of n nodes: as many as
# take one to two seconds beyond the first fit.
default_starts <- function(n) if (n <= 60) 20L else if (n <= 200) 10L else 1L

# Where starts are compared: to this tolerance at least, after which the
# best is continued to the fit's own.
explore_tol <- 1e-6

# The best of fits from the spectral start and from nstart - 1 perturbations
# of it, with every start's end in $starts. Each start is fitted to
# explore_tol at least, and the best one is continued to the settings' tol.
# Each fit gets its own copy of the network's matrix.
best_start <- function(network, nstart, seed, k, penalty, settings) {
  n <- placed_size(network)
  k <- check_network_k(k, network)
  spectral <- network_spectral_start(network, k)
  scale <- max(sqrt(mean(spectral$Z^2)), 0.1)
  noise <- with_seed(seed %||% 1L, lapply(seq_len(nstart - 1), function(s) {
    list(Z = matrix(stats::rnorm(n * k, sd = scale), n, k), alpha = stats::rnorm(n, sd = 0.5))
  }))
  explore <- settings
  explore$tol <- max(settings$tol, explore_tol)
  best <- NULL
  ends <- vector("list", nstart)
  for (s in seq_len(nstart)) {
    # A first fit that did not converge within `niter` says that the others
    # would not either (estimates that run off, or tol = 0): it is the fit.
    if (s == 2 && !best$converged) {
      ends <- ends[1]
      break
    }
    start <- if (s == 1) list(Z = NULL, alpha = NULL) else {
      list(Z = unname(spectral$Z) + noise[[s - 1]]$Z, alpha = unname(spectral$alpha) + noise[[s - 1]]$alpha)
    }
    # The first start warns as a single fit would; the others' warnings would
    # only repeat or contradict it.
    fit <- muffled(lsm_fit(network, k, penalty, start$Z, start$alpha, explore),
                   warnings = if (s > 1) "tessora_fit_warning" else character(0))
    objective <- final_objective(fit)
    ends[[s]] <- data.frame(start = s, objective = objective, loglik = fit$loglik,
                            iterations = fit$iterations, converged = fit$converged)
    if (is.null(best) || objective > final_objective(best)) best <- fit
  }
  if (best$converged && explore$tol > settings$tol) {
    best <- continue_fit(best, network, settings)
  } else {
    best$settings$tol <- best$tol <- settings$tol
  }
  best$starts <- do.call(rbind, ends)
  best
}

# A fit continued from where it stopped under `settings`, as one fit: its
# history and iterations go on from the first's.
continue_fit <- function(fit, network, settings) {
  given <- settings
  settings$step_size_z <- fit$step_size_z
  settings$step_size_alpha <- fit$step_size_alpha
  settings$niter <- max(0L, settings$niter - fit$iterations)
  at <- placed_parameters(fit)
  more <- lsm_fit(network, ncol(at$Z), fit$penalty, at$Z, at$alpha, settings)
  more <- joined_fits(fit, more)
  more$settings <- given
  more$niter <- given$niter
  more
}
