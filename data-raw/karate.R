# Builds data/karate.rda and data/karate_faction.rda from the edge and node
# lists beside this script (karate_edges.csv, karate_nodes.csv: Zachary's
# karate club, 1977). Run from the repository's root:
#   Rscript data-raw/karate.R [directory of the csv files]
args <- commandArgs(trailingOnly = TRUE)
source_dir <- if (length(args)) args[1] else "data-raw"

edges <- read.csv(file.path(source_dir, "karate_edges.csv"))
nodes <- read.csv(file.path(source_dir, "karate_nodes.csv"))
stopifnot(identical(nodes$node, 1:34), nrow(edges) == 78,
          all(edges$from != edges$to))

members <- as.character(nodes$node)
karate <- matrix(0, 34, 34, dimnames = list(members, members))
karate[cbind(edges$from, edges$to)] <- 1
karate[cbind(edges$to, edges$from)] <- 1
stopifnot(isSymmetric(karate), sum(karate) == 2 * 78)

karate_faction <- factor(nodes$faction, levels = c("Mr. Hi", "Officer"))
names(karate_faction) <- members
stopifnot(!anyNA(karate_faction))

save(karate, file = file.path("data", "karate.rda"), compress = "bzip2", version = 2)
save(karate_faction, file = file.path("data", "karate_faction.rda"),
     compress = "bzip2", version = 2)
