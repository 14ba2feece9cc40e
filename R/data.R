#' Zachary's karate club
#'
#' The friendships among the 34 members of a university karate club observed
#' by Wayne Zachary from 1970 to 1972, during which a dispute between the
#' instructor ("Mr. Hi", member 1) and the club's administrator (the
#' "Officer", member 34) split the club in two.
#'
#' @format `karate` is a symmetric 34 x 34 0/1 adjacency matrix with an empty
#'   diagonal, 78 ties, and the members' numbers (`"1"` to `"34"`) as row
#'   and column names. A tie means the two members interacted outside the
#'   club's lessons; the number of contexts in which they did is not kept.
#'
#'   `karate_faction` is a factor of 34, named by the members' numbers,
#'   with the levels `"Mr. Hi"` and `"Officer"`: the faction each member
#'   joined after the split.
#' @source W. W. Zachary (1977). An information flow model for conflict and
#'   fission in small groups. *Journal of Anthropological Research* 33(4),
#'   452--473.
#' @examples
#' sum(karate) / 2
#' table(karate_faction)
#' fit <- lsm(karate, k = 2)
#' table(karate_faction, kmeans(fit$Z, 2, nstart = 10)$cluster)
"karate"

#' @rdname karate
"karate_faction"
