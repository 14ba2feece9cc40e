# Checks of the arguments that the user functions share. Each failure is an
# error of class "tessora_argument_error" whose message names the argument.

check_whole <- function(x, name, lower, upper, what) {
  if (!is_number(x) || x != round(x) || x < lower || x > upper) {
    stop_argument("`", name, "` must be a whole number ", what, ", not ", value_text(x))
  }
  as.integer(x)
}

check_k <- function(k, n) {
  check_whole(k, "k", 0, n - 1,
              paste0("between 0 and n - 1 (", n - 1, ")"))
}

# k for a network record: a directed or two-mode network's positions make
# the n1 x n2 product U V', of rank at most the smaller side's size.
check_network_k <- function(k, network) {
  if (identical(network$kind %||% "undirected", "undirected")) return(check_k(k, nrow(network$A)))
  most <- min(network$sizes)
  check_whole(k, "k", 0, most, paste0("between 0 and ", most, ", the number of ",
                                        if (network$kind == "directed") "nodes" else
                                          "nodes on the smaller side"))
}

# `most` says what the largest k, n - 1, is where it is not n - 1.
check_k_values <- function(k, n, most = "n - 1") {
  if (!is.numeric(k) || length(k) == 0 || anyNA(k) || any(k != round(k)) ||
      any(k < 0) || any(k > n - 1)) {
    stop_argument("`k` must hold whole numbers between 0 and ", most, " (", n - 1,
                  "), not ", value_text(k))
  }
  if (anyDuplicated(k)) {
    stop_argument("`k` must not repeat a value, as ", k[anyDuplicated(k)], " is")
  }
  sort(as.integer(k))
}

check_tol <- function(tol) {
  if (!is_number(tol) || tol < 0 || tol >= 1) {
    stop_argument("`tol` must be a number from 0 up to 1, not ", value_text(tol))
  }
  tol
}

check_step <- function(x, name) {
  if (!is.null(x) && (!is_number(x) || !is.finite(x) || x <= 0)) {
    stop_argument("`", name, "` must be a positive finite number or NULL, not ", value_text(x))
  }
  x
}

# `rows` says what the rows are, where they are not the nodes.
check_start_Z <- function(Z, n, k, rows = NULL) {
  if (!is.matrix(Z) || !(is.numeric(Z) || is.logical(Z)) ||
      nrow(Z) != n || ncol(Z) != k) {
    got <- describe(Z)
    if (is.matrix(Z)) got <- paste0(got, " of ", nrow(Z), " x ", ncol(Z))
    stop_argument("`Z` must be a numeric ", n, " x ", k, " matrix", rows, ", not ", got)
  }
  if (!all(is.finite(Z))) stop_argument("`Z` must have finite entries only")
  storage.mode(Z) <- "double"
  unname(Z)
}

check_start_alpha <- function(alpha, n, rows = NULL) {
  if (!(is.numeric(alpha) || is.logical(alpha)) || !is.null(dim(alpha)) ||
      length(alpha) != n) {
    stop_argument("`alpha` must be a numeric vector of length ", n, rows, ", not ",
                  describe(alpha))
  }
  if (!all(is.finite(alpha))) stop_argument("`alpha` must have finite entries only")
  as.double(alpha)
}

check_flag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1 || is.na(x)) {
    stop_argument("`", name, "` must be TRUE or FALSE, not ", value_text(x))
  }
  x
}

# One of `choices`; all of them, as a default lists them, means the first.
check_choice <- function(x, choices, name) {
  if (identical(x, choices)) return(choices[1])
  if (!is.character(x) || length(x) != 1 || !(x %in% choices)) {
    stop_argument("`", name, "` must be one of ", paste0("\"", choices, "\"", collapse = ", "),
                  ", not ", value_text(x))
  }
  x
}

# set.seed() takes an integer: anything it would coerce with a warning, or
# refuse with an error of its own, is refused here instead.
check_seed <- function(seed) {
  if (is.null(seed)) return(NULL)
  if (!is_number(seed)) {
    stop_argument("`seed` must be NULL or a number, not ", value_text(seed))
  }
  if (!is.finite(seed) || seed != round(seed) || abs(seed) > .Machine$integer.max) {
    stop_argument("`seed` must be a whole number from -", .Machine$integer.max, " to ",
                  .Machine$integer.max, ", not ", format(seed, digits = 15))
  }
  seed
}

# The weight of the penalty on the positions where lsm() is given none: a
# directed or two-mode network's U V' is any matrix of rank k, where an
# undirected network's Z Z' is positive semi-definite, and on small networks
# it overfits under the undirected network's weight. A weight of 1
# predicted held-out pairs better than 0.3 on 11 of 13 small real directed
# networks (13 to 73 nodes; the two waves of one were the exceptions), and
# as well or better on every model network of up to 300 nodes
# (tools/directed_study.R).
default_penalty <- function(kind) if (kind == "undirected") 0.3 else 1

check_penalty <- function(penalty, name = "penalty") {
  if (!is_number(penalty) || !is.finite(penalty) || penalty < 0) {
    stop_argument("`", name, "` must be a finite number from 0, not ", value_text(penalty))
  }
  as.double(penalty)
}

check_penalties <- function(penalty) {
  if (!is.numeric(penalty) || length(penalty) == 0 || anyNA(penalty) ||
      any(!is.finite(penalty)) || any(penalty < 0)) {
    stop_argument("`penalty` must hold finite numbers from 0, not ", value_text(penalty))
  }
  if (anyDuplicated(penalty)) {
    stop_argument("`penalty` must not repeat a value, as ", penalty[anyDuplicated(penalty)], " is")
  }
  sort(as.double(penalty))
}

# Pairs of nodes given by the user as a two-column data frame or matrix, as
# an integer matrix (i, j) with a row per pair. Strings and factors are
# node names. Numbers are positions 1 to n where the nodes have no names or
# names that read as no number, and names where the names are the numbers
# 1 to n in order, so that both readings agree. Where the names read as
# numbers otherwise (an edge list's ids 10, 20, ..., or an igraph graph's
# vertex names "27", "6", ... in the order its edges first meet them), a
# number could mean two different nodes, and numbers are refused unless
# `by` reads them all as positions ("position") or as names ("name"). The
# reading hangs on the names alone, never on the numbers given: a number is
# never a position in one pair and a name in the next, and numbers that
# could only be names (ids past n) are refused all the same, so that a call
# does not work for one sample of pairs and fail for the next. A pair of a
# node with itself is refused: the model has no self-ties.
#
# The pairs of a two-mode fit join a row node (the first column) to a column
# node (the second): `names` is then a list of the row nodes' names and the
# column nodes' (either NULL), `n` their numbers, and each column is read
# against its own side's names, as above. A row node and a column node are
# never the same node.
check_node_pairs <- function(pairs, names, n, name, by = NULL) {
  by <- check_by(by)
  two_sides <- is.list(names)
  sides <- if (two_sides) names else list(names, names)
  n <- rep_len(n, 2)
  node <- if (two_sides) c("row node", "column node") else c("node", "node")
  # The number each name reads as, NA for names that read as none.
  values <- lapply(sides, function(names) if (!is.null(names)) suppressWarnings(as.numeric(names)))
  read_as <- vapply(1:2, function(s) number_reading(values[[s]], n[s], by), "")
  by_name <- read_as == "name"
  reading <- vapply(1:2, function(s) {
    switch(read_as[s], name = "names", either = "names, or numbers with `by`",
           paste0("numbers from 1 to ", n[s], if (!is.null(sides[[s]])) ", or names"))
  }, "")
  shape <- (is.data.frame(pairs) || (is.matrix(pairs) && is.atomic(pairs))) && ncol(pairs) == 2
  if (!shape) {
    got <- describe(pairs)
    if (is.matrix(pairs) || is.data.frame(pairs)) got <- paste0(got, " of ", ncol(pairs), " columns")
    stop_argument("`", name, "` must be a data frame or matrix of two columns, the ",
                  if (!two_sides) paste0("nodes of each pair (", reading[1]) else
                    paste0("row node and the column node of each pair (", if (reading[1] == reading[2])
                      reading[1] else paste0("row nodes: ", reading[1], "; column nodes: ", reading[2])),
                  "), not ", got)
  }
  columns <- if (is.data.frame(pairs)) as.list(pairs) else list(pairs[, 1], pairs[, 2])
  ids <- lapply(1:2, function(s) {
    ids <- columns[[s]]
    if (anyNA(ids)) stop_argument("`", name, "` must not hold NA")
    if (is.factor(ids)) ids <- as.character(ids)
    if (!is.numeric(ids) && !is.character(ids)) {
      stop_argument("`", name, "` must hold ", node[s], " ", if (by_name[s]) "names" else
                      paste0("numbers", if (!is.null(sides[[s]])) " or names"),
                    ", not ", describe(ids))
    }
    if (is.character(ids) && is.null(sides[[s]])) {
      stop_argument("`", name, "` names ", node[s], "s, but the fit's ", node[s], "s have no ",
                    "names; give them by number, from 1 to ", n[s])
    }
    if (is.numeric(ids) && length(ids) > 0 && read_as[s] == "unnamed") {
      stop_argument("`by = \"name\"` reads the numbers in `", name, "` as ", node[s],
                    " names, but the fit's ", node[s], "s have no names; give them by ",
                    "number, from 1 to ", n[s], ", without `by`")
    }
    ids
  })
  either <- which(vapply(1:2, function(s) {
    is.numeric(ids[[s]]) && length(ids[[s]]) > 0 && read_as[s] == "either"
  }, TRUE))
  if (length(either) > 0) stop_either(ids, either, sides, values, n, name, node, two_sides)
  ends <- lapply(1:2, function(s) {
    ids <- ids[[s]]
    if (is.character(ids)) return(match(ids, sides[[s]]))
    if (by_name[s]) return(match(ids, values[[s]]))
    position_of(ids, n[s])
  })
  # The ids that match no node are refused together where both columns hold
  # the same nodes, else column by column.
  for (group in if (two_sides) list(1L, 2L) else list(1:2)) {
    s <- group[1]
    for (text in c(TRUE, FALSE)) {
      unknown <- lapply(1:2, function(c) {
        if (c %in% group) is.na(ends[[c]]) & is.character(ids[[c]]) == text else
          logical(length(ends[[c]]))
      })
      if (any(unlist(unknown))) {
        # Only the columns of this type, so that numbers stay numbers.
        kept <- vapply(ids, is.character, TRUE) == text
        stop_unknown(unlist(Map(`[`, ids[kept], unknown[kept])), which(unknown[[1]] | unknown[[2]]),
                     sides[[s]], by_name[s], n[s], name, node[s], by)
      }
    }
  }
  for (s in if (two_sides) 1:2 else 1L) {
    if (!by_name[s]) next
    shared <- values[[s]][duplicated(values[[s]]) & !is.na(values[[s]])]
    within <- if (two_sides) ids[s] else ids
    twice <- unlist(lapply(within, function(ids) if (is.numeric(ids)) ids[ids %in% shared]))
    if (length(twice) > 0) {
      stop_argument("`", name, "` holds ", few_values(twice[1]), ", which more than one ",
                    node[s], "'s name reads as (",
                    few_values(sides[[s]][values[[s]] %in% twice[1]]), "); give the name itself")
    }
  }
  self <- if (!two_sides) which(ends[[1]] == ends[[2]]) else integer(0)
  if (length(self) > 0) {
    at <- ends[[1]][self[1]]
    at <- if (is.null(names)) at else paste0("\"", names[at], "\"")
    stop_argument("`", name, "` must pair two different nodes, but ",
                  if (length(self) == 1) paste0("row ", self, " pairs node ", at, " with itself")
                  else paste0(row_list(self), " pair a node with itself, as row ", self[1],
                              " does node ", at),
                  "; the model has no self-ties")
  }
  cbind(i = ends[[1]], j = ends[[2]])
}

# How numbers in pairs are read: NULL as the nodes' names allow (see
# check_node_pairs()), "position" or "name" whatever they are.
check_by <- function(by) {
  if (is.null(by)) return(NULL)
  if (!is.character(by) || length(by) != 1 || !(by %in% c("position", "name"))) {
    stop_argument("`by` must be NULL, \"position\" or \"name\", not ", value_text(by))
  }
  by
}

# How numbers are read against nodes whose names read as `values` (NULL for
# nodes without names): "position", "name", "either" where the two readings
# differ and `by` chooses neither, or "unnamed" where `by` asks for names the
# nodes do not have.
number_reading <- function(values, n, by) {
  if (is.null(values)) return(if (identical(by, "name")) "unnamed" else "position")
  if (all(is.na(values))) return(by %||% "position")
  if (!anyNA(values) && all(values == seq_len(n))) return(by %||% "name")
  by %||% "either"
}

# The positions 1 to n that the numbers x are, NA for the others.
position_of <- function(x, n) {
  at <- rep(NA_integer_, length(x))
  whole <- is.finite(x) & x == round(x) & x >= 1 & x <= n
  at[whole] <- as.integer(x[whole])
  at
}

# Refuses the numbers in the `columns` of `ids` whose nodes' names read as
# numbers but are not 1 to n in order, where a number could be a position or
# a name: the message reads one row both ways, a row that both readings make
# into two different pairs where there is one, else one that at least one
# reading makes into a pair.
stop_either <- function(ids, columns, sides, values, n, name, node, two_sides) {
  at <- lapply(columns, function(s) {
    list(position = position_of(ids[[s]], n[s]), name = match(ids[[s]], values[[s]]))
  })
  # Numbers that neither reading finds are refused as such first.
  neither <- lapply(at, function(a) is.na(a$position) & is.na(a$name))
  for (group in if (two_sides) as.list(seq_along(columns)) else list(seq_along(columns))) {
    missed <- unlist(Map(`[`, ids[columns[group]], neither[group]))
    if (length(missed) > 0) {
      s <- columns[group[1]]
      stop_argument("`", name, "` holds ", few_values(missed), " (",
                    row_list(which(Reduce(`|`, neither[group]))), "), which no ", node[s],
                    " of the fit has as its position (1 to ", n[s], ") or as its name")
    }
  }
  both <- Reduce(`&`, lapply(at, function(a) !is.na(a$position) & !is.na(a$name)))
  differ <- Reduce(`|`, lapply(at, function(a) {
    is.na(a$position) | is.na(a$name) | a$position != a$name
  }))
  whole <- Reduce(`&`, lapply(at, function(a) !is.na(a$position))) |
    Reduce(`&`, lapply(at, function(a) !is.na(a$name)))
  row <- c(which(both & differ), which(whole & differ), which(differ), 1L)[1]
  position <- vapply(at, function(a) a$position[row], 0L)
  named <- vapply(at, function(a) a$name[row], 0L)
  shown <- vapply(columns, function(s) format(ids[[s]][row], digits = 15), "")
  words <- node[columns]
  single <- length(columns) == 1
  names_at <- function(at) paste0("\"", vapply(seq_along(columns), function(e) {
    sides[[columns[e]]][at[e]]
  }, ""), "\"")
  # "the nodes at positions 27 and 6, named "3" and "12"", "the row node
  # named "27", at position 1", and the like: `lead` and `tail` for one
  # end, `leads` and `tails` for two.
  ends <- function(lead, leads, own, tail, tails, other) {
    if (single) return(paste0("the ", words, " ", lead, " ", own, ", ", tail, " ", other))
    paste0(if (two_sides) paste0("the ", words[1], " ", lead, " ", own[1], " and the ", words[2],
                                 " ", lead, " ", own[2])
           else paste0("the ", words[1], "s ", leads, " ", own[1], " and ", own[2]),
           ", ", tails, " ", other[1], " and ", other[2])
  }
  pair <- if (!single) "the pair of "
  as_positions <- if (!anyNA(position)) {
    paste0(pair, ends("at position", "at positions", shown, "named", "named", names_at(position)))
  } else if (single) paste0("no ", words, "'s position (1 to ", n[columns], ")") else {
    "no pair of positions"
  }
  as_names <- if (!anyNA(named)) {
    paste0(if (!anyNA(position) && !single) "of " else pair,
           ends("named", "named", names_at(named), "at position", "at positions", named))
  } else if (single) paste0("no ", words, "'s name") else "no pair of names"
  whose <- if (!two_sides) "node" else if (single) words else "row and column node"
  order <- if (!two_sides || single) paste0("1 to ", n[columns[1]]) else
    paste0("1 to ", n[1], " and 1 to ", n[2])
  intro <- if (single) {
    paste0("row ", row, "'s ", if (two_sides) words else c("first", "second")[columns],
           if (!two_sides) " node", ", ", shown, ", is ")
  } else paste0("row ", row, " (", shown[1], ", ", shown[2], ") is ")
  stop_argument("`", name, "` holds numbers, which could be positions or names: the fit's ",
                whose, " names read as numbers but are not ", order, " in order, and ", intro,
                as_positions, ", or ", as_names, "; say which: `by = \"position\"` reads numbers ",
                "as positions, and `by = \"name\"` as names, as does giving the names as ",
                "strings (as.character())")
}

# Refuses the ids that match no node, found in the given rows: names the fit
# does not have, numbers that no name reads as where numbers are names
# (`by_name`), else numbers out of range. Numbers that no name reads as
# could be meant as positions where `by` read them as names: the message
# gives that reading too, the names of the nodes at those positions. `node`
# is what the nodes are called.
stop_unknown <- function(unknown, rows, names, by_name, n, name, node = "node", by = NULL) {
  where <- paste0(" (", row_list(rows), ")")
  if (is.character(unknown)) {
    stop_argument("`", name, "` names ", node, "s the fit does not have: ", few_values(unknown),
                  where)
  }
  if (!by_name) {
    stop_argument("`", name, "` must hold ", node, " numbers, whole numbers from 1 to ", n,
                  if (!is.null(names)) paste0(", or ", node, " names"), ", not ",
                  few_values(unknown), where)
  }
  shown <- unique(unknown)[seq_len(min(3, length(unique(unknown))))]
  positions <- shown[!is.na(position_of(shown, n))]
  several <- length(positions) > 1
  stop_argument("`", name, "` holds ", few_values(unknown), where, ", which no ", node,
                " of the fit is named: numbers in `", name, "` are read as names",
                if (is.null(by)) paste0(", as the ", node, "s' names are the numbers 1 to ", n,
                                        " in order") else " (`by = \"name\"`)",
                if (length(positions) > 0) {
                  paste0("; `by = \"position\"` reads ", if (several) "them" else "it",
                         " as position", if (several) "s", ": the ", node, if (several) "s",
                         " at position", if (several) "s", " ", few_values(positions),
                         if (several) " are" else " is", " named ", few_values(names[positions]))
                })
}

# "35", "35 and 0", "35, 0, 1.5 and 2 more": the distinct values of x,
# strings in quotes.
few_values <- function(x) {
  x <- unique(x)
  shown <- x[seq_len(min(3, length(x)))]
  shown <- if (is.character(shown)) paste0("\"", shown, "\"") else
    vapply(shown, format, "", digits = 15)
  if (length(x) > 3) return(paste0(paste(shown, collapse = ", "), " and ", length(x) - 3, " more"))
  if (length(shown) == 1) shown else
    paste0(paste(shown[-length(shown)], collapse = ", "), " and ", shown[length(shown)])
}

# "row 3", "rows 1, 4 and 7", "rows 1, 4, 7, 9, 12 and 20 more".
row_list <- function(rows) {
  if (length(rows) == 1) return(paste("row", rows))
  shown <- rows[seq_len(min(5, length(rows)))]
  rest <- length(rows) - length(shown)
  paste0("rows ", paste(shown[-length(shown)], collapse = ", "),
         if (rest > 0) paste0(", ", shown[length(shown)], " and ", rest, " more")
         else paste0(" and ", shown[length(shown)]))
}

# Arguments that would otherwise vanish into `...`, as a misspelt one would.
check_dots_empty <- function(...) {
  if (...length() > 0) {
    given <- names(substitute(list(...)))[-1] %||% character(...length())
    shown <- ifelse(given == "", vapply(as.list(substitute(list(...)))[-1], deparse1, ""),
                    paste0("`", given, "`"))
    stop_argument("unused argument", if (length(shown) > 1) "s", ": ",
                  paste(shown, collapse = ", "), "; `...` takes nothing here")
  }
}

check_cores <- function(cores) {
  cores <- check_whole(cores, "cores", 1, .Machine$integer.max, "from 1")
  if (cores > 1 && .Platform$OS.type == "windows") {
    stop_argument("`cores` above 1 needs forked R processes, which Windows ",
                  "does not have; use `cores = 1`")
  }
  cores
}

check_level <- function(level) {
  if (!is_number(level) || level <= 0 || level >= 1) {
    stop_argument("`level` must be a number between 0 and 1, not ", value_text(level))
  }
  as.double(level)
}
