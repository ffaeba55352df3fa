// Written with the database.
