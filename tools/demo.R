# Fits Zachary's karate club with two latent dimensions (by default with the
# penalty on the positions, which gives the fit a maximum where the club's
# likelihood alone has none), prints the summary
# and how well the positions separate the two factions, and draws the
# positions coloured by faction, with the ties under them. Also makes the
# README's picture:
#   Rscript tools/demo.R [picture.png]     (default karate.png)
library(tessora)
args <- commandArgs(trailingOnly = TRUE)
picture <- if (length(args)) args[1] else "karate.png"

fit <- lsm(karate, k = 2)
print(summary(fit))

set.seed(1)
clusters <- kmeans(fit$Z, centers = 2, nstart = 20)$cluster
agree <- table(karate_faction, clusters)
matched <- max(sum(diag(agree)), sum(agree) - sum(diag(agree)))
cat("\nk-means with two centres on the positions against the factions:\n")
print(agree)
cat(sprintf("%d of the 34 members are placed with their faction\n", matched))

# Cairo draws anti-aliased points; a bare R without it still has the default.
type <- if (capabilities("cairo")) "cairo" else getOption("bitmapType")
png(picture, width = 1400, height = 1200, res = 200, type = type)
plot(fit, groups = karate_faction, main = "Karate club: fitted latent positions")
invisible(dev.off())
cat("positions plot written to", picture, "\n")
