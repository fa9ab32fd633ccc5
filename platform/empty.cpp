// Placeholder so that a back end without sources still builds.
